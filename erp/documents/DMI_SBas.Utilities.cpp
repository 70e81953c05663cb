// TDMISBas: competence dates, notes to print, the customer's country and
// the small row and document utilities.
#include "erp/documents/DMI_SBas.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using documenthelpers::Config;
using documenthelpers::ParametroGiorno;
using documenthelpers::Regole;

}  // namespace

// Assigning a fresh value resets the whole structure, so a field added to it later is cleared as
// well.
void ClearConsegnaMerce(tConsegnaMerce& c) { c = tConsegnaMerce{}; }

// Without an exemption the result is the configured default for IdIva, and product, row type and
// document type play no part. They matter only when an exemption is given and the shared rule
// decides.
QString TDMISBas::AssegnaIdEsenzione(const QString& IdEsenzione, const QString& IdProdotto, int TipoRigo, int TipoDoc) {
  if (IdEsenzione.isEmpty()) {
    QString valore;
    LeggiValoreDefault(QStringLiteral("IdIva"), valore);
    return valore;
  }
  return Regole().AssegnaIdEsenzioneBase(IdEsenzione, IdProdotto, TipoRigo, TipoDoc);
}

// A plain pass to the shared rules, as is AssegnaDateCompetenzaRigoDoc: a change to how these
// dates are worked out belongs there.
DayNumber TDMISBas::DataCompetenzaDoc(int TipoData, DayNumber DataDoc, TDataSet* Tabella) {
  return Regole().BBAS_DataCompetenzaDoc(TipoData, DataDoc, Tabella);
}

void TDMISBas::AssegnaDateCompetenzaRigoDoc(int FlGestione, TDataSet* tTesta, TDataSet* tRighe,
                                            DayNumber ADataCompetenzaContabile) {
  Regole().BBAS_AssegnaDateCompetenzaRigoDoc(FlGestione, tTesta, tRighe, ADataCompetenzaContabile);
}

// TipoOp 0 gives a one-line name, TipoOp 1 the whole address block. FlTipoDest tells the source: 1
// is a coded destination, 2 the free address kept in ConsegnaMerce. Other combinations, or a coded
// destination numbered 0, give an empty text. A coded destination 3 reads as "3-" followed by the
// name.
QString TDMISBas::LeggiDatiDestinazioneDoc(int TipoOp, const QString& CodContoTp, const QString& CodConto,
                                           TDataSet* dsDati, const QString& NomeCampoRagioneSocialeDest) {
  const QString campoNome =
      NomeCampoRagioneSocialeDest.isEmpty() ? QStringLiteral("RagioneSociale") : NomeCampoRagioneSocialeDest;
  const int tipoDest = InteroCampo(dsDati, QStringLiteral("FlTipoDest"));
  const int destinazione = InteroCampo(dsDati, QStringLiteral("IdDestinazione"));
  if (tipoDest == 0 || (TipoOp != 0 && TipoOp != 1)) return {};
  // The free address: "Name=value" lines, names without regard to case, the first one counts.
  auto libero = [&](const char* nome) {
    const QStringList righe = TestoCampo(dsDati, QStringLiteral("ConsegnaMerce")).split(QLatin1Char('\n'));
    for (QString riga : righe) {
      // SetConsegnaMerce ends its lines with CR LF and the split is on LF alone; without this the
      // CR would stay in the value.
      if (riga.endsWith(QLatin1Char('\r'))) riga.chop(1);
      const qsizetype uguale = riga.indexOf(QLatin1Char('='));
      // A line without "=" or with nothing before it is passed over. Only the first "=" separates,
      // so "Indirizzo=A=B" gives "A=B". The value is returned untrimmed, and a name that is not
      // found gives an empty text.
      if (uguale > 0 && riga.left(uguale).trimmed().compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
        return riga.mid(uguale + 1);
    }
    return QString();
  };
  if (TipoOp == 0) {
    // The name comes from the document's own dataset, in the field the caller may have chosen; the
    // destinations table is not consulted for the short form.
    if (tipoDest == 1 && destinazione != 0)
      return QString::number(destinazione) + QLatin1Char('-') + TestoCampo(dsDati, campoNome);
    if (tipoDest == 2) return libero("RagioneSociale");
    return {};
  }
  if (tipoDest == 1 && destinazione != 0) {
    if (!DMIBase) throw XException(QStringLiteral("Modulo base non disponibile"));
    TDataSet* d = DMIBase->lkDestinazioni;
    // Locate moves the current record of a dataset that belongs to DMIBase, so code relying on its
    // position must locate again. A destination that is not found gives an empty text.
    if (!d->Locate(QStringLiteral("IdContoTp;IdConto;IdDestinazione"),
                   QVariantList{CodContoTp, CodConto, destinazione}))
      return {};
    // Four lines: number and name, additional data, street, then postcode, town and province.
    // Empty parts keep their line break or space, so the number of lines does not vary with
    // missing data.
    return QString::number(destinazione) + QLatin1Char('-') + TestoCampo(d, QStringLiteral("RagioneSociale")) +
           QLatin1Char('\n') + TestoCampo(d, QStringLiteral("DatiAggiuntivi")) + QLatin1Char('\n') +
           TestoCampo(d, QStringLiteral("Indirizzo")) + QLatin1Char('\n') + TestoCampo(d, QStringLiteral("IdCap")) +
           QLatin1Char(' ') + TestoCampo(d, QStringLiteral("Localita")) + QLatin1Char(' ') +
           TestoCampo(d, QStringLiteral("IdProvincia"));
  }
  // Same layout as the coded destination but without the number. Nazione and Indirizzo2, which
  // SetConsegnaMerce also stores, are not part of this text.
  if (tipoDest == 2)
    return libero("RagioneSociale") + QLatin1Char('\n') + libero("DatiAggiuntivi") + QLatin1Char('\n') +
           libero("Indirizzo") + QLatin1Char('\n') + libero("IdCAP") + QLatin1Char(' ') + libero("Localita") +
           QLatin1Char(' ') + libero("IdProvincia");
  return {};
}

// Starts from the notes passed in and adds the configured ones valid on the print date, those
// ending first ahead of the others. Type -1 and an empty causale apply to any document. Both dates
// must be filled in the table: a null one fails the comparison and excludes the note.
QString TDMISBas::LeggiNoteDocumento(int FlTipoDocumento, const QString& IdCausale, DayNumber DataStampa,
                                     const QString& NoteStampa) {
  QString risultato = NoteStampa;
  const auto righe = AllRows(Database(),
                             QStringLiteral("SELECT Note FROM CfgNoteStampaDocs "
                                            "WHERE ( FlTipoDocumento = :Tipo OR FlTipoDocumento = -1 ) "
                                            "AND ( IdCausale = :Causale OR IdCausale = '' ) "
                                            "AND DataInizio <= :Data AND DataFine >= :Data "
                                            "ORDER BY DataFine, DataInizio, Progressivo"),
                             {{QStringLiteral("Tipo"), FlTipoDocumento},
                              {QStringLiteral("Causale"), TextParam(IdCausale)},
                              {QStringLiteral("Data"), ParametroGiorno(DataStampa)}});
  for (const SqlRow& r : righe) {
    const QString nota = r.Text(QStringLiteral("Note"));
    if (nota.isEmpty()) continue;
    // The separator goes only between texts: starting from "A", the notes "B", "" and "C" give A,
    // B and C on three lines, with no blank line.
    if (!risultato.isEmpty()) risultato += QStringLiteral("\r\n");
    risultato += nota;
  }
  return risultato;
}

// "XX" asks for the country to be read from the customer's record; any other code, even an empty
// one, is used as given without a query. An unknown customer ends up with an empty code and so
// with false.
bool TDMISBas::ProdottiAA_ClienteSoggetto(const QString& IdCliente, int /*IdDestinazione*/, const QString& IdIsoCli) {
  QString iso = IdIsoCli;
  if (iso == QLatin1String("XX")) {
    const auto riga = FirstRowValues(Database(), QStringLiteral("SELECT IdIso FROM Clienti WHERE IdConto = :IdConto"),
                                     {{QStringLiteral("IdConto"), TextParam(IdCliente)}});
    iso = riga ? TextOf(riga->value(0)) : QString();
  }
  return iso.compare(QLatin1String("IT"), Qt::CaseInsensitive) == 0;
}

// Tells whether at least one row of the order, customer type 2 or supplier type 12, has a
// cancellation. Other types and a key that is not positive give false without a query.
bool TDMISBas::CheckAnnullamentoOrdini(int FlTipoDocumento, int KTestaDoc) {
  if ((FlTipoDocumento != 2 && FlTipoDocumento != 12) || KTestaDoc <= 0) return false;
  const QString righe = FlTipoDocumento == 2
                            ? QStringLiteral("SELECT KOrdiniCliR FROM OrdiniCliRighe WHERE KOrdiniCliT = :KTesta")
                            : QStringLiteral("SELECT KOrdiniForR FROM OrdiniForRighe WHERE KOrdiniForT = :KTesta");
  // The type is part of the condition because the row keys come from two tables: customer row 10
  // and supplier row 10 may both exist, and the key alone would mix them up.
  const auto riga =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT COUNT(*) FROM AnnullamentiOrdini WHERE FlTipoDocumento = :Tipo "
                                    "AND KOrdineR IN ( ") +
                         righe + QStringLiteral(" )"),
                     {{QStringLiteral("Tipo"), FlTipoDocumento}, {QStringLiteral("KTesta"), KTestaDoc}});
  return riga && IntOf(riga->value(0)) > 0;
}

// True means go on. The method does not look at whether the document has a destination, yet its
// message says that none was given, so it should be called only for a document without one. When
// the check is off in the configuration it asks nothing.
bool TDMISBas::ControllaDestinazioni(const QString& IdContoTp, const QString& IdConto, DayNumber DataCtrl) {
  if (!Config().GetSBAS01()->FlCheckDestinazione()) return true;
  // Counts the destinations usable on the given day: FlUtilizzo 0 without a time limit, FlUtilizzo
  // 1 up to and including DataObsoleto.
  const auto riga =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT COUNT(*) FROM Destinazioni WHERE IdContoTp = :Tp AND IdConto = :Conto "
                                    "AND FlTipo = 0 AND ( FlUtilizzo = 0 OR ( FlUtilizzo = 1 AND "
                                    "DataObsoleto >= :Data ) )"),
                     {{QStringLiteral("Tp"), TextParam(IdContoTp)},
                      {QStringLiteral("Conto"), TextParam(IdConto)},
                      {QStringLiteral("Data"), ParametroGiorno(DataCtrl)}});
  const int quante = riga ? IntOf(riga->value(0)) : 0;
  if (quante == 0) return true;
  const QString testo =
      IdContoTp.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0
          ? QStringLiteral("Attenzione il fornitore ha %1 provenienze e non ne è stata specificata nessuna")
          : QStringLiteral("Attenzione il cliente ha %1 destinazioni e non ne è stata specificata nessuna");
  // Only an explicit Yes lets the work go on; any other result of the dialog counts as a refusal.
  return MostraMessaggio(testo.arg(quante) + QStringLiteral(". Proseguo ?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes;
}

// Produces the "Name=value" lines that LeggiDatiDestinazioneDoc takes apart, so the names must
// stay the same in both. Each value has to fit on one line, because the reader stops at the line
// break. Empty fields are written too, as "Nazione=".
QString TDMISBas::SetConsegnaMerce(const tConsegnaMerce& c) {
  return QStringList{QStringLiteral("RagioneSociale=") + c.RagioneSociale,
                     QStringLiteral("DatiAggiuntivi=") + c.DatiAggiuntivi,
                     QStringLiteral("Indirizzo=") + c.Indirizzo,
                     QStringLiteral("IdCAP=") + c.IdCAP,
                     QStringLiteral("Localita=") + c.Localita,
                     QStringLiteral("IdProvincia=") + c.IdProvincia,
                     QStringLiteral("Nazione=") + c.Nazione,
                     QStringLiteral("Indirizzo2=") + c.Indirizzo2}
      .join(QStringLiteral("\r\n"));
}

// An account passes when it has no country code or has at least one of PartitaIVA and
// CodiceFiscale; blanks count as empty. With IdISO "IT" and both codes empty it fails. An account
// that does not exist fails too. AErrore is written only on failure, so its earlier content
// survives a success.
bool TDMISBas::CheckCodicePerFatturazione(const QString& ATipoConto, const QString& AConto, QString& AErrore) {
  const auto riga =
      FirstRow(Database(),
               QStringLiteral("SELECT IdISO, PartitaIVA, CodiceFiscale FROM PianoConti "
                              "WHERE IdContoTp = :Tp AND IdConto = :Conto"),
               {{QStringLiteral("Tp"), TextParam(ATipoConto)}, {QStringLiteral("Conto"), TextParam(AConto)}});
  bool ok = false;
  if (riga) {
    ok = riga->Text(QStringLiteral("IdISO")).trimmed().isEmpty() ||
         !riga->Text(QStringLiteral("PartitaIVA")).trimmed().isEmpty() ||
         !riga->Text(QStringLiteral("CodiceFiscale")).trimmed().isEmpty();
  }
  if (!ok) AErrore = documentmsg::PartitaIvaCodiceFiscaleAssenti(ATipoConto, AConto);
  return ok;
}

// Same check for callers that cannot go on: the failure text becomes an exception.
void TDMISBas::CheckCodicePerFatturazione(const QString& ATipoConto, const QString& AConto) {
  QString errore;
  if (!CheckCodicePerFatturazione(ATipoConto, AConto, errore)) throw XException(errore);
}

// Writes the reference into the description and, when it is longer than 60 characters, the part
// from the 61st on into the note fields. With 75 characters the notes get the last 15. Whatever
// these fields held is overwritten.
void TDMISBas::AssegnaRiferimentoARigoDocumento(int ATipoDocumento, TDataSet* ARighe, const QString& ARiferimento) {
  auto scrivi = [ARighe](const char* campo, const QString& testo) {
    TXField* f = ARighe->FieldByName(QLatin1StringView(campo));
    // The field keeps what fits.
    f->SetAsString(f->Size() > 0 ? testo.left(f->Size()) : testo);
  };
  scrivi("Descrizione", ARiferimento);
  // A reference of 60 characters or less leaves the note fields untouched.
  if (ARiferimento.size() <= 60) return;
  const QString resto = ARiferimento.mid(60);
  QList<const char*> note;
  // The note fields differ by document type. Where several are listed each gets the same remainder
  // from its beginning; the text does not continue from one into the next. For a type not listed
  // the remainder is written nowhere.
  switch (ATipoDocumento) {
    case 0:
    case 3:
    case 10: note = {"Note01", "Note02"}; break;
    case 1:
    case 11: note = {"Note02"}; break;
    case 2:
    case 12: note = {"NoteOrdine", "Note01", "Note02"}; break;
    case 6: note = {"Note01"}; break;
    case 16: note = {"Note", "Note01", "Note02"}; break;
    default: break;
  }
  for (const char* campo : note) scrivi(campo, resto);
}

// Derives the two unit prices from the row amounts: an amount of 100 for quantity 3 at 2 decimals
// gives 33.33. The caller names the fields holding the amounts and the quantity.
void TDMISBas::CalcolaPrezzi(TDataSet* ADataSet, const QString& AImportoNetto, const QString& AImportoNettissimo,
                             const QString& AQuantita, int ANumDecP) {
  TXField* netto = ADataSet->FieldByName(QStringLiteral("_PrezzoNetto"));
  TXField* nn = ADataSet->FieldByName(QStringLiteral("_PrezzoNN"));
  // Zeroed before the quantity test, so a row without quantity shows 0 and not the prices left
  // from an earlier calculation.
  netto->SetAsFloat(0);
  nn->SetAsFloat(0);
  const long double quantita = ADataSet->FieldByName(AQuantita)->AsFloat();
  if (ConfrontaValori(6, quantita, 0) == 0) return;
  netto->SetAsFloat(ArrotondaValore(ANumDecP, ADataSet->FieldByName(AImportoNetto)->AsFloat() / quantita));
  nn->SetAsFloat(ArrotondaValore(ANumDecP, ADataSet->FieldByName(AImportoNettissimo)->AsFloat() / quantita));
}

// True means that the missing price must be reported. The price is compared with exactly 0, so
// even 0.001 counts as a price. With the control off the answer is false for any document type.
bool TDMISBas::DocsControllaPrezzo(int ATipoDocumento, const QString& AIdProdotto, bool AFlControllo,
                                   long double APrezzo) {
  if (!AFlControllo || APrezzo != 0) return false;
  bool r = false;
  if (!AIdProdotto.isEmpty()) {
    // The product counts as a reason to report when the shared test number 1 does not hold for it.
    // Without a product, types 1, 13 and 21 report at once, while for the others r stays false.
    r = !Regole().MBASTestProdotto(1, AIdProdotto);
  } else if (ATipoDocumento == 1 || ATipoDocumento == 13 || ATipoDocumento == 21) {
    return true;
  }
  TXZT4Config& c = Config();
  // Types 0, 2, 4, 10 and 12 need both r and their own setting; 1, 6 and 11 need r alone.
  switch (ATipoDocumento) {
    case 0: return r && c.GetSVEN01()->FlControlloPrezzo();
    case 1:
    case 6:
    case 11: return r;
    case 2: return r && c.GetSORC01()->FlControlloPrezzo();
    case 4: return r && c.GetSOFC01()->FlControlloPrezzo();
    case 10: return r && c.GetSORF01()->FlControlloPrezzo();
    case 12: return r && c.GetSORF01()->FlControlloPrezzoORD();
    // Types 20 and 101 follow their setting whatever the product test gave.
    case 20: return c.GetSCLV01()->FlControlloPrezzo();
    case 101: return c.GetSPAR01()->FlControlloPrezzo();
    // The remaining types report a zero price even when the product passed the test; 13 and 21
    // come through here when a product is given.
    default: return true;
  }
}

// Returns the amount, or 0 when the settings exclude it from the risk. ATipoValore 0 selects the
// flag of the document's own kind, 1 and 2 those of the kinds named in the branches below. For
// type 1 with a value of 500, ATipoValore 1 and FlDdtC off, the result is 0.
long double TDMISBas::GetValoreRischio(int ATipoDocumento, long double AValore, int ATipoValore) {
  // These starting values have no effect on the result: types that load no settings reach the last
  // branch, which returns the amount whole.
  bool ordini = true, ddt = true, fatture = true;
  if ((ATipoDocumento >= 0 && ATipoDocumento <= 2) || ATipoDocumento == 101) {
    const auto* s = Config().GetSBAS02();
    ordini = s->FlOrdiniC(), ddt = s->FlDdtC(), fatture = s->FlFattureC();
  } else if (ATipoDocumento >= 10 && ATipoDocumento <= 12) {
    const auto* s = Config().GetSBAS02();
    ordini = s->FlOrdiniF(), ddt = s->FlDdtF(), fatture = s->FlFattureF();
  }
  auto per = [AValore](bool flag) { return flag ? AValore : 0.0L; };
  switch (ATipoDocumento) {
    case 0:
    case 10:
      switch (ATipoValore) {
        case 0: return per(ddt);
        // Fixed at 0 whatever the settings, unlike the same ATipoValore for types 1, 11 and 101,
        // where the ddt flag decides.
        case 1: return 0;
        case 2: return per(ordini);
        default: return AValore;
      }
    case 1:
    case 11:
    case 101:
      switch (ATipoValore) {
        case 0: return per(fatture);
        case 1: return per(ddt);
        case 2: return per(ordini);
        default: return AValore;
      }
    case 2:
    // Orders count only with ATipoValore 0; any other kind gives 0, while in the branches above an
    // unknown kind gives the full amount.
    case 12: return ATipoValore == 0 ? per(ordini) : 0;
    default: return AValore;
  }
}

// Builds the wording of the framework agreement in force on the document date. Types 0 and 1
// require the agreement's own print flag, -1 skips that test, and any other type gives an empty
// text. The result is also empty when no agreement applies or the language has no text.
QString TDMISBas::GetDicituraAccordoQuadroAA(const QString& AIdCliente, DayNumber ADataDocumento, int AIdLingua,
                                             int ATipoDoc) {
  QString stampa;
  if (ATipoDoc == 0)
    stampa = QStringLiteral(" AND FlStampaDdt = 1");
  else if (ATipoDoc == 1)
    stampa = QStringLiteral(" AND FlStampaFattura = 1");
  else if (ATipoDoc != -1)
    return {};
  TXDatabase& db = Database();
  // When several agreements cover the date, the descending order and the limit of one row select
  // the one that started last.
  const auto accordo = FirstRow(
      db,
      db.Dialect().ApplyRowLimit(
          QStringLiteral("SELECT DsAccordo, DataAccordo, DataInizio, DataFine FROM "
                         "AccordiQuadroClientiAA WHERE IdCliente = :Cliente AND DataInizio <= :Data "
                         "AND DataFine >= :Data") +
              stampa + QStringLiteral(" ORDER BY DataInizio DESC"),
          1),
      {{QStringLiteral("Cliente"), TextParam(AIdCliente)}, {QStringLiteral("Data"), ParametroGiorno(ADataDocumento)}});
  if (!accordo) return {};
  const auto testo = FirstRowValues(
      db, QStringLiteral("SELECT NoteTesta FROM TestiStampe WHERE CodStampa = 51 AND IdLingua = :Lingua"),
      {{QStringLiteral("Lingua"), AIdLingua}});
  QString risultato = testo ? TextOf(testo->value(0)) : QString();
  // Each marker is replaced wherever it occurs, with regard to case. The description goes in
  // first, so a date marker contained in it would be replaced by the following lines as well.
  risultato.replace(QStringLiteral("[Descrizione]"), accordo->Text(QStringLiteral("DsAccordo")));
  risultato.replace(QStringLiteral("[DataAccordo]"), TestoData(accordo->Day(QStringLiteral("DataAccordo"))));
  risultato.replace(QStringLiteral("[DataIniVal]"), TestoData(accordo->Day(QStringLiteral("DataInizio"))));
  risultato.replace(QStringLiteral("[DataFineVal]"), TestoData(accordo->Day(QStringLiteral("DataFine"))));
  return risultato;
}

// Returns the product's notes in the requested language, falling back on the base ones. It is
// empty when the setting is off.
QString TDMISBas::LeggiNoteDaProdottoEvaso(const QString& AIdProdotto, int AIdLingua) {
  if (!Config().GetSBAS01()->FlAssNoteProdEva()) return {};
  const auto riga = FirstRowValues(Database(),
                                   QStringLiteral("SELECT Note FROM Articoli WHERE IdProdotto = :IdProdotto "
                                                  "AND (FlNoteFisse = 0 OR FlNoteFisse IS NULL)"),
                                   {{QStringLiteral("IdProdotto"), TextParam(AIdProdotto)}});
  // A product with FlNoteFisse set, or one that does not exist, ends here, so its translated notes
  // are not read either.
  if (!riga) return {};
  QString note = TextOf(riga->value(0));
  if (AIdLingua > 0) {
    const auto lingua =
        FirstRowValues(Database(),
                       QStringLiteral("SELECT Note FROM DescrLingua WHERE Tabella = 'Articoli' "
                                      "AND Codice = :Codice AND IdLingua = :IdLingua"),
                       {{QStringLiteral("Codice"), TextParam(AIdProdotto)}, {QStringLiteral("IdLingua"), AIdLingua}});
    // An empty translation does not count, so the base notes remain.
    if (lingua && !TextOf(lingua->value(0)).isEmpty()) note = TextOf(lingua->value(0));
  }
  return note;
}

// A base text passed in saves the query; only an empty one is looked up by code. An unknown code
// with no translation gives an empty text.
QString TDMISBas::LeggiDsVoceRecupero(const QString& IdVoce, int IdLingua, const QString& DsVoceBase) {
  QString testo = DsVoceBase;
  if (testo.isEmpty()) {
    const auto riga = FirstRowValues(
        Database(), QStringLiteral("SELECT DsVoceRecupero FROM VociRecupero WHERE IdVoceRecupero = :IdVoce"),
        {{QStringLiteral("IdVoce"), TextParam(IdVoce)}});
    if (riga) testo = TextOf(riga->value(0));
  }
  // LeggiDescrizioneLingua may be unset, and calling it then would fail, hence the test. Language
  // 0 keeps the base text, and so does a missing translation.
  if (IdLingua != 0 && LeggiDescrizioneLingua) {
    const QString tradotto = LeggiDescrizioneLingua(QStringLiteral("VociRecupero"), IdVoce, IdLingua);
    if (!tradotto.isEmpty()) return tradotto;
  }
  return testo;
}
