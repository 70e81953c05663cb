// The customer import: the staged customers of one device become ERP
// customers, delivery addresses or links to existing customers, all in one
// transaction; each staged customer runs under a savepoint of its own, so a
// bad one is rolled back, reported and left staged while the others go in.

#include "agents/import/ImportRegister.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/ImportSupport.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>

using namespace importsupport;

namespace {

const QString kContatoreClienti = QStringLiteral("Clienti_CP");
const QString kErroreCodice = QStringLiteral("Errore in calcolo codice nuovo cliente");

// A dataset without the column is left alone, so a mistyped name passes without an error too.
void setIntero(TDataSet* ds, const char* nome, int valore) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsInteger(valore);
}
void setTestoPieno(TDataSet* ds, const char* nome, const QString& valore) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsString(valore);
}

bool esisteCliente(TXDatabase& db, const QString& codice) {
  return db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Clienti WHERE IdConto = :IdConto"),
                        {{QStringLiteral("IdConto"), codice}})
             .toInt() > 0;
}

}  // namespace

// ---- defaults of new records

void TFXzqvAgentiDMElaborazioni::TRSClientiNewRecord(TDataSet* ds) {
  // The order matters: the master account is settled first, its type may set the country, and the
  // country then sets ISO code, currency and language. Each step reads back from the record what
  // the step before wrote. A field filled here counts as filled for CopiaCampiSeVuoti, which then
  // leaves it as it is.
  TXZT4Config& c = Config();
  const auto* b4 = c.GetBBAS04();
  setIntero(ds, "NumCopieBolla", b4->NumCopieBolla());
  setIntero(ds, "NumCopieOrdine", b4->NumCopieOrdCli());
  setIntero(ds, "NumCopieFattura", b4->NumCopieFattura());
  setIntero(ds, "NumCopiePacking", b4->NumCopiePacking());
  setIntero(ds, "NumCopieOfferta", b4->NumCopieOffCli());

  const auto* fvb = c.GetSFVB01();
  const QString mastro = fvb->IdMastro();
  // A single space counts as no master account configured.
  if (!mastro.isEmpty() && mastro != QLatin1String(" ")) {
    setTestoPieno(ds, "IdMastro", mastro);
  } else {
    // The one master account of customers or suppliers, when there is one.
    QSqlQuery q = Database().ExecSQL(QStringLiteral(
        "SELECT MIN( IdMastro ), COUNT( IdMastro ) FROM Mastri WHERE FlTipoMastro >= 1 AND FlTipoMastro <= 4"));
    // The aggregate returns a row even without matches, so the count decides. With two matching
    // accounts the field is not set here, since MIN would pick one arbitrarily.
    if (q.next() && q.value(1).toInt() == 1) setTestoPieno(ds, "IdMastro", q.value(0).toString());
  }

  QString raggruppa;
  LeggiValoreDefault(QStringLiteral("FlRaggFattura"), raggruppa);
  // A default that is missing or not a number becomes 0.
  setIntero(ds, "FlRaggFattura", raggruppa.trimmed().toInt());
  setIntero(ds, "FlStLottiOrd", 1);
  setIntero(ds, "FlStLottiDdt", 1);
  setIntero(ds, "FlStLottiFat", 1);

  const auto* spar = c.GetSPAR01();
  if (!spar->IdCausaleProFormaPref().isEmpty())
    setTestoPieno(ds, "IdCausParcellaProforma", spar->IdCausaleProFormaPref());
  setIntero(ds, "NumCopieParcellaProform", spar->NumCopieProFormaPref());

  TXlkTable* mastri = Lookup(QStringLiteral("Mastri"));
  const QString idMastro = TestoCampo(ds, "IdMastro");
  if (!idMastro.isEmpty() && mastri->Locate(QStringLiteral("IdMastro"), idMastro)) {
    setIntero(ds, "FlTipoConto", InteroCampo(mastri, "FlClasseMastro"));
    setTestoPieno(ds, "IdContoCEEDare", TestoCampo(mastri, "IdContoCEEDare"));
    setTestoPieno(ds, "IdContoCEEAvere", TestoCampo(mastri, "IdContoCEEAvere"));
    const int tipo = InteroCampo(mastri, "FlTipoMastro");
    // Master types 1 and 3 alone take the default country and currency. For the others the country
    // block below works on whatever country the record already has.
    if (tipo == 1 || tipo == 3) {
      QString nazione;
      LeggiContoFisso(QStringLiteral("IdNazioneDef"), QString(), nazione);
      setTestoPieno(ds, "IdNazione", nazione);
      setTestoPieno(ds, "IdDivisa", GetDivisaConto(0));
    }
  }
  TXlkTable* nazioni = Lookup(QStringLiteral("Nazioni"));
  const QString idNazione = TestoCampo(ds, "IdNazione");
  if (!idNazione.isEmpty() && nazioni->Locate(QStringLiteral("IdNazione"), idNazione)) {
    setTestoPieno(ds, "IdIso", TestoCampo(nazioni, "IdIso"));
    const QString divisa = TestoCampo(nazioni, "IdDivisa");
    // Replaces the currency set from the master account: the country's own currency wins, and
    // GetDivisaConto(0) serves when the country names none.
    setTestoPieno(ds, "IdDivisa", divisa.isEmpty() ? GetDivisaConto(0) : divisa);
    setIntero(ds, "IdLingua", InteroCampo(nazioni, "IdLingua"));
  }
  setIntero(ds, "IdTipoTrasporto", fvb->IdTipoTrasporto());
}

void TFXzqvAgentiDMElaborazioni::TRSClientiBeforePost(TDataSet* ds) {
  // Fills in the default payment when the field is still empty at posting time, so a payment
  // copied from the device is kept.
  TXField* pagamento = ds->FindField(QStringLiteral("IdPagamento"));
  if (!pagamento || !pagamento->AsString().isEmpty()) return;
  QString predefinito;
  LeggiValoreDefault(QStringLiteral("IdPagamento"), predefinito);
  if (!predefinito.isEmpty()) pagamento->SetAsString(predefinito);
}

void TFXzqvAgentiDMElaborazioni::TRSDestinazioniNewRecord(TDataSet* ds) {
  if (TXField* f = ds->FindField(QStringLiteral("DataCreazione")))
    f->SetAsDateTime(XDateTime(DatiUtenteCorrente().Data));
}

void TFXzqvAgentiDMElaborazioni::TRSFVClientiNewRecord(TDataSet* ds) {
  const auto* fvb = Config().GetSFVB01();
  setIntero(ds, "FlVariaPrezzi", fvb->FlVariaPrezzi() ? 1 : 0);
  setIntero(ds, "FlVariaSconti", fvb->FlVariaSconti() ? 1 : 0);
  setIntero(ds, "FlDocAbituale", fvb->FlDocAbituale());
  // Document kind 0 takes the delivery note reason and 1 the invoice reason. With another kind the
  // field is written empty.
  QString causale;
  if (fvb->FlDocAbituale() == 0) causale = fvb->IdCausaleDDT();
  if (fvb->FlDocAbituale() == 1) causale = fvb->IdCausaleFAT();
  setTestoPieno(ds, "IdCausale", causale);
}

// ---- searches, codes, copies

QString TFXzqvAgentiDMElaborazioni::TestoRicercaCliente(const XSqlDialect& dialect, int ricerca) {
  // The placeholders of each search must match the values CercaClienteEsistente binds for the same
  // number: 0 by VAT number, 1 by tax code, any other by name and address.
  QString where;
  switch (ricerca) {
    case 0: where = QStringLiteral("IdIso = :Iso AND PartitaIva = :PIva"); break;
    case 1: where = QStringLiteral("CodiceFiscale = :CodiceFiscale"); break;
    default:
      where = QStringLiteral(
          "RagioneSociale = :RagSoc AND DatiAggiuntivi = :DatiAgg AND Indirizzo = :Indirizzo AND "
          "Localita = :Localita");
      break;
  }
  // SQL Server puts customers without a creation date last; elsewhere they
  // would come first in a descending order, so the order says it.
  const QString ordine = dialect.Kind() == tdbSQLServer
                             ? QStringLiteral("DataCreazione DESC")
                             : QStringLiteral("CASE WHEN DataCreazione IS NULL THEN 1 ELSE 0 END, DataCreazione DESC");
  // One row at most comes back, the newest customer that matches. Customers of status 10 or more
  // are left out, and so are those with a null status, because the comparison is not true for
  // them.
  return dialect.ApplyRowLimit(QStringLiteral("SELECT IdConto FROM Clienti WHERE ") + where +
                                   QStringLiteral(" AND IdStato < 10 ORDER BY ") + ordine,
                               1);
}

QString TFXzqvAgentiDMElaborazioni::CercaClienteEsistente(TDataSet* s) {
  // Picks one search by the data present and runs no other: a VAT number that finds nothing does
  // not fall back to the tax code. The VAT number is used when the ISO code is blank or IT. A row
  // with ISO code FR, a VAT number and no tax code is therefore searched by name and address.
  const QString iso = TestoCampo(s, "IdIso");
  const QString piva = TestoCampo(s, "PartitaIVA");
  const QString cf = TestoCampo(s, "CodiceFiscale");
  int ricerca = 2;
  QVariantMap p;
  if ((iso.trimmed().isEmpty() || iso.trimmed().compare(QLatin1String("IT"), Qt::CaseInsensitive) == 0) &&
      !piva.trimmed().isEmpty()) {
    ricerca = 0;
    // A blank ISO code is searched as IT, because the query compares the column with equality.
    p = {{QStringLiteral("Iso"), iso.trimmed().isEmpty() ? QStringLiteral("IT") : iso}, {QStringLiteral("PIva"), piva}};
  } else if (!cf.trimmed().isEmpty()) {
    ricerca = 1;
    p = {{QStringLiteral("CodiceFiscale"), cf}};
  } else {
    p = {{QStringLiteral("RagSoc"), TestoCampo(s, "RagioneSociale")},
         {QStringLiteral("DatiAgg"), TestoCampo(s, "DatiAggiuntivi")},
         {QStringLiteral("Indirizzo"), TestoCampo(s, "Indirizzo")},
         {QStringLiteral("Localita"), TestoCampo(s, "Localita")}};
  }
  TXDatabase& db = Database();
  QSqlQuery q = db.ExecSQL(TestoRicercaCliente(db.Dialect(), ricerca), p);
  // An empty result tells importaCliente that the customer has to be created.
  return q.next() ? q.value(0).toString() : QString();
}

// Gives the final code of a new customer in one of two ways: from the central counter when the
// configuration asks for it, otherwise from the device's provisional code S, or the next number of
// a prefix when S is taken. It throws when no valid code can be made, and daContatore is true only
// for a code drawn from the counter.
QString TFXzqvAgentiDMElaborazioni::NuovoCodiceCliente(const QString& IdDispositivo, const QString& S,
                                                       bool& daContatore) {
  TXDatabase& db = Database();
  daContatore = false;
  if (Config().GetBBAS01()->FlTipoCodifica()) {
    // The counter lives where the connection keeps its counters and every
    // draw is kept at once: a rolled-back customer may leave a gap, no code
    // goes out twice. A number whose code is taken already is skipped.
    for (int tentativo = 0; tentativo < 1000; ++tentativo) {
      const int valore = db.GetContatore(kContatoreClienti);
      // The code has eight digits, so the counter must lie between 1 and 99999999: 123 becomes
      // 00000123.
      if (valore <= 0 || valore > 99999999) throw XException(kErroreCodice);
      const QString codice = QString::number(valore).rightJustified(8, QLatin1Char('0'));
      if (!esisteCliente(db, codice)) {
        daContatore = true;
        return codice;
      }
    }
    // Reached after 1000 draws that were all in use, so a counter far behind the table ends in an
    // error instead of a very long loop.
    throw XException(kErroreCodice);
  }
  // A provisional code that no customer has yet is kept unchanged.
  if (!esisteCliente(db, S)) return S;

  // The device's prefix (the agents module's tables are read with bound
  // statements: their untyped text columns give no lookup key).
  QString prefisso =
      db.ScalarValue(
            QStringLiteral("SELECT PrefissoNuoviClienti FROM FVDispositivi WHERE IdDispositivo = :IdDispositivo"),
            {{QStringLiteral("IdDispositivo"), IdDispositivo}})
          .toString()
          .trimmed();
  // A device without a configured prefix uses the first three characters of its provisional code.
  if (prefisso.isEmpty()) prefisso = S.left(3);
  // At least one of the eight characters must remain for the number.
  if (prefisso.isEmpty() || prefisso.size() >= 8) throw XException(kErroreCodice);
  // The codes of the prefix up to prefix + "99999"; the largest text in
  // characters 4 to 8 is the last number given.
  QSqlQuery q =
      db.ExecSQL(QStringLiteral("SELECT IdConto FROM Clienti WHERE IdConto >= :Da AND IdConto <= :A"),
                 {{QStringLiteral("Da"), prefisso}, {QStringLiteral("A"), prefisso + QStringLiteral("99999")}});
  QString massimo;
  while (q.next()) {
    const QString codice = q.value(0).toString();
    // The database's own text ordering may let codes with another beginning into the range, so the
    // prefix is tested again here.
    if (!codice.startsWith(prefisso, Qt::CaseInsensitive)) continue;
    const QString parte = codice.mid(3, 5);
    // Text comparison finds the highest number as long as the parts are padded with zeros to the
    // same width: 00012 comes after 00009.
    if (parte.compare(massimo, Qt::CaseInsensitive) > 0) massimo = parte;
  }
  int numero = 0;
  if (!massimo.isEmpty()) {
    bool ok = false;
    numero = massimo.trimmed().toInt(&ok);
    // A largest part that is not a number stops the import of this customer, as there is nothing
    // to count on from.
    if (!ok) throw XException(kErroreCodice);
  }
  // With prefix ABC and 00012 as the largest part, the result is ABC00013. Without any earlier
  // code the number starts from 1.
  const QString codice = prefisso + QString::number(numero + 1).rightJustified(8 - prefisso.size(), QLatin1Char('0'));
  // Padding does not shorten a number that is too long: after ABC99999 the next would be
  // ABC100000, nine characters, and is refused.
  if (codice.size() > 8) throw XException(kErroreCodice);
  return codice;
}

// Copies the source fields that carry the tag ATag into target fields of the same name that are
// still empty. The import uses tag 0 for customers and addresses and tag 1 for the agents' data.
// Fields unknown to the target are skipped, and a null dataset makes the call do nothing.
void TFXzqvAgentiDMElaborazioni::CopiaCampiSeVuoti(TDataSet* ASource, TDataSet* ATarget, int ATag) {
  if (!ASource || !ATarget) return;
  for (TXField* campo : ASource->Fields()) {
    if (campo->Tag() != ATag) continue;
    TXField* destinazione = ATarget->FindField(campo->FieldName());
    if (!destinazione) continue;
    bool vuoto = false;
    try {
      const TFieldType tipo = destinazione->DataType();
      if (XIsStringType(tipo)) {
        vuoto = destinazione->AsString().isEmpty();
      } else if (tipo == ftSmallint || tipo == ftInteger) {
        // An integer 0 counts as empty, so a default of 0 gives way to the device's value while a
        // default of 1 stays.
        vuoto = destinazione->AsInteger() == 0;
      } else if (tipo == ftDateTime || tipo == ftTimeStamp) {
        // A date at or before the zero date is treated as not set.
        vuoto = destinazione->IsNull() || destinazione->AsDateTime() <= XZeroDateTime();
      } else {
        vuoto = destinazione->AsString().isEmpty();
      }
    } catch (const std::exception&) {
      // A target field whose value cannot be read is left as it is, and the copy goes on with the
      // next one.
      continue;
    }
    if (vuoto) CopiaCampo(campo->FieldName(), QString(), ASource, ATarget, false);
  }
}

// ---- the import

bool TFXzqvAgentiDMElaborazioni::EseguiImportazioneClienti(const QString& IdDispositivo, const QString& IdAgente) {
  // Returns true when every staged customer went in or there was none. False can mean two things:
  // some customers failed while the others were committed, or the whole transaction was rolled
  // back.
  TXDatabase& db = Database();
  // Tells whether the option holds a number; when it does not, importaCliente receives 1.
  bool numero = false;
  const int flStPrezzoBolla =
      OpzioneTabella(db, QStringLiteral("SFB"), QStringLiteral("01"), QStringLiteral("FlStPrezzoBolla")).toInt(&numero);
  ApriClientiDispositivo(IdDispositivo);
  if (cdsClienti->IsEmpty()) return true;
  rinnovaConfigurazione();
  const std::vector<TXClientTable*> tabelle{TRSClienti, TRSDestinazioni, TRSFVClienti};
  // Rolling back in the database does not touch edits pending in these client tables. They are
  // cancelled separately, or a half-filled record would still be there for the next customer.
  auto annullaModifiche = [&] {
    for (TXClientTable* t : tabelle) AnnullaModifiche(t);
  };
  for (TXClientTable* t : tabelle) riapriClientTable(t);

  bool ok = true;
  QStringList creati;
  db.StartWriteTransaction();
  try {
    int n = 0;
    for (cdsClienti->First(); !cdsClienti->Eof(); cdsClienti->Next()) {
      // importaCliente adds the new code to the list before its last writes. If one of those
      // fails, the savepoint undoes the customer, and the list is cut back to this length so that
      // it does not name a customer that does not exist.
      const int creatiPrima = int(creati.size());
      QString errore;
      // The counter rises for failed customers too, so each savepoint in the transaction has a
      // name of its own: xsp_cliente_1, xsp_cliente_2 and so on.
      const bool fatto = SottoSavepointEsito(db, QStringLiteral("xsp_cliente_%1").arg(++n), errore, [&] {
        importaCliente(IdDispositivo, IdAgente, numero ? flStPrezzoBolla : 1, creati);
      });
      if (!fatto) {
        annullaModifiche();
        while (creati.size() > creatiPrima) creati.removeLast();
        // A failure without a text shows no message but still makes the result false.
        if (!errore.isEmpty()) MostraMessaggio(errore, mtWarning, {mbOK});
        ok = false;
      }
    }
    Pausa(QStringLiteral("clienti"));
    db.Commit();
  } catch (const EAbort&) {
    // An abort undoes the whole import, customers already done included, and returns false without
    // a message.
    annullaModifiche();
    // The transaction may already be closed at this point, for example by the commit itself, so it
    // is tested before the rollback.
    if (db.InTransaction()) db.Rollback();
    for (TXClientTable* t : tabelle) ChiudiClientTable(t);
    return false;
  } catch (const std::exception& e) {
    annullaModifiche();
    if (db.InTransaction()) db.Rollback();
    for (TXClientTable* t : tabelle) ChiudiClientTable(t);
    // Shown after the rollback, so no transaction stays open while the user reads it.
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
    return false;
  }
  // The closing list of new customers hears of them once they are committed.
  // It is an in-memory report printed at the end of the run: the committed
  // customers stand whatever it does with them.
  for (const QString& codice : ModuloStandard() ? QStringList() : creati) {
    // The report reads the customer from the current record of TRSClienti, so the table must stand
    // on the new code first. This is why the tables are not closed on the successful path.
    IgnoraErrori([&] {
      if (TRSClienti->Locate(QStringLiteral("IdConto"), codice))
        Agenti().PostClienteNuovo(IdAgente, IdDispositivo, TRSClienti);
    });
  }
  return ok;
}

// Takes the current staged row to its end: an update, a repeat, a link, a new address or a new
// customer. It returns true on each of these paths and signals failure by throwing, which makes
// the caller roll back to the row's savepoint.
bool TFXzqvAgentiDMElaborazioni::importaCliente(const QString& IdDispositivo, const QString& IdAgente,
                                                int flStPrezzoBolla, QStringList& creati) {
  TDataSet* s = cdsClienti;
  TXDatabase& db = Database();
  const QString tipo = TestoCampo(s, "IdContoTp");
  const QString conto = TestoCampo(s, "IdConto");
  const QString idUG = TestoCampo(s, "IdUG");
  // The standard import takes every staged row for a customer made on the device.
  if (tipo.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0 && !ModuloStandard()) {
    // A row of type CL names a customer that exists already. It is handed over whole and returns
    // before the import register and the deletion below.
    Agenti().AggiornaAnagraficaCliente(s, TRSClienti, TRSDestinazioni);
    return true;
  }

  auto eliminaStaged = [&] {
    // The three columns together identify the staged row, since two devices may use the same
    // provisional code.
    db.ExecSQL(QStringLiteral("DELETE FROM FVTMPClienti WHERE IdConto = :IdConto AND IdContoTp = :IdContoTp AND "
                              "IdDispositivo = :IdDispositivo"),
               {{QStringLiteral("IdConto"), conto},
                {QStringLiteral("IdContoTp"), tipo},
                {QStringLiteral("IdDispositivo"), IdDispositivo}});
  };
  // A customer the device sent again: its first import stands. Without a
  // IdUG the key is the provisional code, which a device may give again to
  // another customer: its content tells the two apart.
  ImportRegister registro(db);
  const QString chiave = idUG.trimmed().isEmpty() ? conto : idUG;
  // VAT number, tax code and name, trimmed and joined with bars, so that stray spaces do not make
  // a repeated customer look different.
  const QString contenuto = TestoCampo(s, "PartitaIVA").trimmed() + QLatin1Char('|') +
                            TestoCampo(s, "CodiceFiscale").trimmed() + QLatin1Char('|') +
                            TestoCampo(s, "RagioneSociale").trimmed();
  if (const auto registrato = registro.Find(IdDispositivo, ImportedKind::NewCustomer, -1, chiave)) {
    ImportedItem staged;
    staged.content = contenuto;
    // With an IdUG the key alone proves the repeat. Without one the contents must agree too, and a
    // difference throws, which leaves the row staged.
    if (idUG.trimmed().isEmpty() && !ImportRegister::SameContent(*registrato, staged)) {
      throw XException(QStringLiteral("Cliente nuovo <") + conto +
                       QStringLiteral(">: chiave già usata da un altro cliente"));
    }
    // The repeat is removed from the staged rows without writing any customer data, and counts as
    // a success.
    eliminaStaged();
    MostraMessaggio(importmsg::ClienteNuovoGiaImportato(conto), mtWarning, {mbOK});
    return true;
  }

  QString codice;
  int destinazione = 0;
  bool scriviFV = false;
  // The device's addresses and notes arrive as they were typed.
  const XConservaSpaziFinali spazi(TestiLiberiDispositivo());
  const QString trovato = CercaClienteEsistente(s);
  if (!trovato.isEmpty()) {
    codice = trovato;
    if (Config().GetSFVB01()->FlCreaDestinazione()) {
      const QVariant massimo = db.ScalarValue(
          QStringLiteral("SELECT MAX( IdDestinazione ) AS MaxDestinazione FROM Destinazioni WHERE IdContoTP = :Tipo "
                         "AND IdConto = :Codice"),
          {{QStringLiteral("Tipo"), QStringLiteral("CL")}, {QStringLiteral("Codice"), trovato}});
      // Address numbers start from 1, because 0 stands for the customer itself: no address gives
      // 1, a highest number of 3 gives 4.
      destinazione = massimo.isNull() ? 1 : massimo.toInt() + 1;
      TRSDestinazioni->Append();
      CopiaCampiSeVuoti(s, TRSDestinazioni, 0);
      // The keys are set after the copy, which may have brought in the provisional type and code
      // of the staged row.
      setTestoPieno(TRSDestinazioni, "IdContoTp", QStringLiteral("CL"));
      setTestoPieno(TRSDestinazioni, "IdConto", trovato);
      setIntero(TRSDestinazioni, "IdDestinazione", destinazione);
      setTestoPieno(TRSDestinazioni, "IdAgente1", IdAgente);
      TRSDestinazioni->Post();
      scriviFV = true;
    } else {
      // Linked to the customer found: its agents' data get the device's
      // identifier, the device's staged documents move to it.
      const QVariantMap chiaveFV{{QStringLiteral("IdConto"), trovato}};
      const bool esisteFV =
          db.ScalarValue(
                QStringLiteral("SELECT COUNT(*) FROM FVClienti WHERE IdConto = :IdConto AND IdDestinazione = 0"),
                chiaveFV)
              .toInt() > 0;
      // The agents' row is prepared here but posted further down, once the staged documents have
      // been moved and its IdUG is set.
      if (!esisteFV) {
        TRSFVClienti->Append();
        CopiaCampiSeVuoti(s, TRSFVClienti, 1);
        setTestoPieno(TRSFVClienti, "IdConto", trovato);
        setIntero(TRSFVClienti, "IdDestinazione", 0);
      }
      // Moves this device's staged documents from the provisional customer to the one found, at
      // destination 0. It has to happen before the documents are imported, as they would otherwise
      // still name the provisional code.
      QSqlQuery q = db.ExecSQL(
          QStringLiteral("UPDATE FVTMPDocumentiT SET IdClienteTp = 'CL', IdCliente = :Trovato, IdDestinazione = 0, "
                         "FlTipoDest = 0, IdUGCN = :IdUG WHERE IdClienteTp = :Tipo AND IdCliente = :Conto AND "
                         "IdDispositivo = :IdDispositivo"),
          {{QStringLiteral("Trovato"), trovato},
           {QStringLiteral("IdUG"), idUG},
           {QStringLiteral("Tipo"), tipo},
           {QStringLiteral("Conto"), conto},
           {QStringLiteral("IdDispositivo"), IdDispositivo}});
      if (q.numRowsAffected() > 0) {
        MostraMessaggio(QStringLiteral("I documenti del cliente nuovo (codice <") + conto +
                            QStringLiteral("> sono stati assegnati al cliente già esistente (codice <") + trovato +
                            QStringLiteral("> )"),
                        mtInformation, {mbOK});
      }
      if (esisteFV) {
        // An existing agents' row keeps its other values and receives just the new identifier.
        db.ExecSQL(QStringLiteral("UPDATE FVClienti SET IdUG = :IdUG WHERE IdConto = :IdConto AND IdDestinazione = 0"),
                   {{QStringLiteral("IdUG"), idUG}, {QStringLiteral("IdConto"), trovato}});
      } else {
        setTestoPieno(TRSFVClienti, "IdUG", idUG);
        TRSFVClienti->Post();
      }
    }
  } else {
    bool daContatore = false;
    codice = NuovoCodiceCliente(IdDispositivo, conto, daContatore);
    TRSClienti->Append();
    CopiaCampiSeVuoti(s, TRSClienti, 0);
    setTestoPieno(TRSClienti, "IdContoTp", QStringLiteral("CL"));
    // Replaces the provisional code that the copy may have brought in with the final one.
    setTestoPieno(TRSClienti, "IdConto", codice);
    setTestoPieno(TRSClienti, "IdAgente1", IdAgente);
    if (!ModuloStandard()) setIntero(TRSClienti, "FlStPrezzoBolla", flStPrezzoBolla);
    // The searches take the newest customer: a new one carries its date.
    if (TXField* data = TRSClienti->FindField(QStringLiteral("DataCreazione")); data && data->IsNull()) {
      data->SetAsDateTime(XDateTime(DatiUtenteCorrente().Data));
    }
    // Must come before the statement below, which takes the account's data from the customer's row
    // in Clienti.
    TRSClienti->Post();
    // Its account in the chart of accounts, which the document rules test:
    // without it the customer's own documents would be refused.
    db.ExecSQL(
        QStringLiteral(
            "INSERT INTO PianoConti ( IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, "
            "GiornoEsclAgosto, GiornoEsclDicembre, FlTipoConto, IdNazione, IdZona, IdAttivita, IdISO, PartitaIVA, "
            "CodiceFiscale ) SELECT 'CL', C.IdConto, C.RagioneSociale, COALESCE( C.IdContropartita, '' ), "
            "COALESCE( C.IdStato, 0 ), 0, 0, 0, COALESCE( C.FlTipoConto, 0 ), C.IdNazione, C.IdZona, C.IdAttivita, "
            "C.IdIso, C.PartitaIva, C.CodiceFiscale FROM Clienti C WHERE C.IdConto = :IdConto AND NOT EXISTS "
            "( SELECT 1 FROM PianoConti P WHERE P.IdContoTp = 'CL' AND P.IdConto = :IdConto )"),
        {{QStringLiteral("IdConto"), codice}});
    QString errore;
    // A failure to store the electronic invoicing address gives a warning and does not undo the
    // customer.
    if (!ModuloStandard() && !Agenti().PostClienteNuovoRecapitoSDI(IdAgente, IdDispositivo, TRSClienti, s, &errore))
      MostraMessaggio(QStringLiteral("Recapito per la fatturazione elettronica del cliente ") + codice +
                          QStringLiteral(" non registrato: ") + errore,
                      mtWarning, {mbOK});
    creati << codice;
    scriviFV = true;
  }
  if (scriviFV) {
    // Shared by the new customer, with destination 0, and the new address, with its own number. A
    // customer that was merely linked has had its agents' row handled above.
    TRSFVClienti->Append();
    CopiaCampiSeVuoti(s, TRSFVClienti, 1);
    setTestoPieno(TRSFVClienti, "IdConto", codice);
    setIntero(TRSFVClienti, "IdDestinazione", destinazione);
    // The standard import leaves it to the copy of the agents' columns.
    if (!ModuloStandard()) setTestoPieno(TRSFVClienti, "IdUG", idUG);
    TRSFVClienti->Post();
  }

  ImportedItem item;
  item.device = IdDispositivo;
  item.kind = ImportedKind::NewCustomer;
  item.key = chiave;
  // Records where the row ended up: ABC00013 for a customer, ABC00013/4 for its address number 4.
  item.reference = destinazione ? QStringLiteral("%1/%2").arg(codice).arg(destinazione) : codice;
  item.content = contenuto;
  // Registration and deletion run under the same savepoint as the customer's data. A failure in
  // either undoes them all, so a row is not left staged with its customer already written, nor
  // deleted without a trace in the register.
  registro.Register(item);
  eliminaStaged();
  return true;
}
