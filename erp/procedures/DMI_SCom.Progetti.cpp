// TDMISCom: project codes composed from a customer order, the creation of the
// project of an order or of its rows (group and yearly number), its
// assignment to the order, and the small look-ups around projects.
#include <QDate>

#include "erp/accounting/DMI_BPos.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SCom.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Avvisa;
using procedurehelpers::Magazzino;

namespace {

// Turns an integer into text through a FormatFloat mask. A mask of zeros pads on the left, so
// "000" with 7 gives "007"; it sets a minimum width and does not cut a longer number.
QString Maschera(const QString& maschera, long long valore) { return FormatFloat(maschera, (long double)valore); }

// Builds the mask for a number of n digits. A length of zero or less still gives "0", so the mask
// is never empty and at least one digit comes out.
QString Zeri(int n) { return n > 0 ? QString(n, QLatin1Char('0')) : QStringLiteral("0"); }

// "2024" -> "24": characters 3 and 4 of the year as a two-digit number.
QString AnnoBreve(TDataSet* testa) {
  // A year text without a readable number at characters 3 and 4 yields "00" instead of an error.
  // The mask restores the zero that toInt drops: "2005" is read as 5 and comes out as "05".
  bool ok = false;
  const int yy = TestoCampo(testa, QStringLiteral("Anno")).mid(2, 2).toInt(&ok);
  return Maschera(QStringLiteral("00"), ok ? yy : 0);
}

// The EAN-13 check digit; the barcode module's rule when it is there.
QString ConCheckDigit(QString codice) {
  // The parameter is this function's own copy, so the caller's string stays as it was. A false
  // answer from the module raises, so no code is returned without its check digit.
  if (DMIBPos) {
    if (!DMIBPos->CalcoloCheckDigit(1, codice))
      throw XException(QStringLiteral("Errore in generazione codice progetto"));
    return codice;
  }
  // Index 0 is the first position, so even indexes go to the odd-position sum, weight 1, and odd
  // indexes to the other, weight 3. For "200000000123" the sums are 2+2=4 and 1+3=4, 3*4+4=16, the
  // digit is 10-6=4 and the result "2000000001234". The outer % 10 turns a 10 into 0 when the sum
  // is already a multiple of ten.
  int dispari = 0, pari = 0;
  for (int i = 0; i < codice.size() && i < 12; ++i) ((i % 2) == 0 ? dispari : pari) += codice.at(i).unicode() - u'0';
  return codice.left(12) + QChar(u'0' + (10 - (3 * pari + dispari) % 10) % 10);
}

}  // namespace

// True when the count query finds at least one sheet for the product and variant; the day is bound
// as its midnight.
bool TDMISCom::EsisteSchedaTecnica(const QString& IdProdotto, const QString& IdVariante, DayNumber DataElab) {
  const QVariant n =
      Database().ScalarValue(XSQLCheckSKTecnica->CommandText(), {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
                                                                 {QStringLiteral("IdVariante"), TextParam(IdVariante)},
                                                                 {QStringLiteral("DataElab"), MidnightOf(DataElab)}});
  return IntOf(n) > 0;
}

// Finds the row of DsMovR that has the KMovManodoperaR of DsDocR's current row and posts it.
// TipoOp is written to FlGenFatFor only for TipoDoc 11. On an error the pending edit is cancelled
// before the warning is shown.
bool TDMISCom::AggiornaRigoIntervento(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsMovR) {
  return EsitoRegola(
      [&](const QString& testo) {
        AnnullaModifica(DsMovR);
        Avvisa(testo);
      },
      [&] {
        const int chiave = InteroCampo(DsDocR, QStringLiteral("KMovManodoperaR"));
        // Locate also moves DsMovR to the row found, which the edit and the post below then act
        // on. With no match the answer is false and nothing is changed.
        if (!DsMovR->Locate(QStringLiteral("KMovManodoperaR"), chiave)) return false;
        evasione::Modifica(DsMovR);
        if (TipoDoc == 11) DsMovR->FieldByName(QStringLiteral("FlGenFatFor"))->SetAsInteger(TipoOp);
        DsMovR->Post();
        return true;
      });
}

// Reads price, value, quantity and KProgettoD from the first stored detail row of a document row.
// The four outputs are set only when the answer is true; on false they keep what the caller put in
// them, so test the result first.
bool TDMISCom::TrovaPrezzoValoreDoc(int KRigo, int TipoDoc, long double& Prezzo, long double& Valore,
                                    long double& Quantita, int& KProgettoD) {
  if (!ConfigStore().GetSCOM01()->FlGesDetValori()) return false;
  // For type 99 KRigo is also looked up as a KMovmag. A movement whose reason is not found, or has
  // FlTipoValMatCC 99, is answered false before the detail rows are read.
  if (TipoDoc == 99) {
    const auto causale = FirstRow(Database(), qValidaCausMagaz->CommandText(), {{QStringLiteral("KMovmag"), KRigo}});
    if (!causale || causale->Int(QStringLiteral("FlTipoValMatCC")) == 99) return false;
  }
  const auto d = FirstRow(Database(), qTrovaPrezzoValDett->CommandText(),
                          {{QStringLiteral("FlTipoDocumento"), TipoDoc}, {QStringLiteral("KRigoDoc"), KRigo}});
  if (!d) return false;
  Prezzo = d->Amount(QStringLiteral("Prezzo"));
  Valore = d->Amount(QStringLiteral("Valore"));
  Quantita = d->Amount(QStringLiteral("Quantita"));
  KProgettoD = d->Int(QStringLiteral("KProgettoD"));
  return true;
}

bool TDMISCom::ValidaIdOperatore(bool AccettaNullo, TXField* Campo) {
  return ControllaValoreObsoleto(LkOperatori, Campo, AccettaNullo, false, 0, QStringLiteral("IdOperatore"));
}

// Makes the code by the scheme in FlCreaProgetto. With year 2024, series 1, number 57 and row 3,
// scheme 1 gives "24001000057" for the order and "24001000057-003" for the row. Scheme 0 has the
// reason in place of the series, and -1 follows the stored structure.
QString TDMISCom::GeneraCodiceProgetto(bool FlRigo, TDataSet* tTestaDoc, TDataSet* tRigoDoc, int FlCreaProgetto) {
  QString codice;
  const long long numero = InteroCampo(tTestaDoc, QStringLiteral("Numero"));
  switch (FlCreaProgetto) {
    case -1: codice = ComponiCodiceProgetto(tTestaDoc); break;
    case 0:
      codice = AnnoBreve(tTestaDoc) + TestoCampo(tTestaDoc, QStringLiteral("IdCausale")) +
               Maschera(QStringLiteral("000000"), numero);
      break;
    case 1:
      codice = AnnoBreve(tTestaDoc) + Maschera(QStringLiteral("000"), InteroCampo(tTestaDoc, QStringLiteral("Serie"))) +
               Maschera(QStringLiteral("000000"), numero);
      break;
    // The code is built on a database key, the row's or the order's: "2", the key on 11 digits and
    // the check digit, 13 characters in all.
    case 2: {
      const int chiave = FlRigo ? InteroCampo(tRigoDoc, QStringLiteral("KOrdiniCliR"))
                                : InteroCampo(tTestaDoc, QStringLiteral("KOrdiniCliT"));
      codice = ConCheckDigit(QStringLiteral("2") + Maschera(QStringLiteral("00000000000"), chiave));
      break;
    }
    default: break;
  }
  // Scheme 2 needs no suffix, since its key is already the row's own. For the others
  // GeneraProgetto relies on this suffix being a dash and three digits: it removes four characters
  // to get back to the order's code.
  if (FlRigo && FlCreaProgetto != 2)
    codice +=
        QStringLiteral("-") + Maschera(QStringLiteral("000"), InteroCampo(tRigoDoc, QStringLiteral("NumeroRigo")));
  return codice;
}

// Joins the pieces that the stored structure lists for the order's reason, in the order the query
// returns them, while adding up their declared lengths for the final check.
QString TDMISCom::ComponiCodiceProgetto(TDataSet* tTestaDoc) {
  const QString causale = TestoCampo(tTestaDoc, QStringLiteral("IdCausale"));
  const QList<SqlRow> struttura =
      AllRows(Database(), XSQLLeggiStrutturaCodice->CommandText(), {{QStringLiteral("IdCausale"), TextParam(causale)}});
  // A reason without structure rows gives an empty code here, not an exception.
  if (struttura.isEmpty()) return QString();
  QString codice;
  int attesa = 0;
  const int anno = InteroCampo(tTestaDoc, QStringLiteral("Anno"));
  const int serie = InteroCampo(tTestaDoc, QStringLiteral("Serie"));
  for (const SqlRow& r : struttura) {
    const int lunghezza = r.Int(QStringLiteral("Lunghezza"));
    // Counted before the piece is built and whatever its criterion, so a row that adds no text,
    // such as a year of length 3, still raises the expected length.
    attesa += lunghezza;
    switch (r.Int(QStringLiteral("Criterio"))) {
      // Fixed text is not cut to its declared length; the check after the loop catches a
      // difference.
      case 0: codice += r.Text(QStringLiteral("Valore")).trimmed(); break;
      case 1:
        if (lunghezza == 2)
          codice += AnnoBreve(tTestaDoc);
        else if (lunghezza == 4)
          codice += Maschera(QStringLiteral("0000"), anno);
        break;
      case 2: codice += Maschera(Zeri(lunghezza), serie); break;
      // The series description is mandatory for this criterion and an empty one raises. A long one
      // is cut to the length, while a short one is not padded and leaves the code short.
      case 3: {
        const auto ds = FirstRow(Database(),
                                 QStringLiteral("SELECT DsSerie FROM ProtDocumenti WHERE FlTipoDocumento = 2 AND "
                                                "Anno = :Anno AND Serie = :Serie"),
                                 {{QStringLiteral("Anno"), anno}, {QStringLiteral("Serie"), serie}});
        const QString testo = ds ? ds->Text(QStringLiteral("DsSerie")).trimmed() : QString();
        if (testo.isEmpty()) throw XException(proceduremsg::kCodiceProgettoSerie);
        codice += testo.left(std::max(lunghezza, 0));
        break;
      }
      case 4: codice += causale.trimmed().left(std::max(lunghezza, 0)); break;
      case 5: codice += Maschera(Zeri(lunghezza), InteroCampo(tTestaDoc, QStringLiteral("Numero"))); break;
      default: break;
    }
  }
  // Compares the whole code with the sum of the lengths. With pieces of 2, 3 and 6 the code must
  // have 11 characters; an order number of seven digits in the last piece makes 12 and raises.
  if (codice.size() != attesa) throw XException(proceduremsg::kCodiceProgettoDimensione);
  return codice;
}

// Inserts the project and, when FlRigo asks for one, its group. FlRigo 0 means no group, 1 takes
// the group from the project code and 2 from the order's key. TipoProgetto 1 also copies product,
// quantity and description from the order row.
bool TDMISCom::GeneraProgetto(const QString& IdProgetto, TDataSet* tTestaDoc, TDataSet* tRigoDoc, int FlRigo,
                              int TipoProgetto) {
  return EsitoRegola(
      [&](const QString& testo) {
        // Drops a half-made insert from both tables before the message, each cancel guarded on its
        // own so that an error in one does not keep the other from running.
        for (TDataSet* t : {static_cast<TDataSet*>(TRSProgetti), static_cast<TDataSet*>(TRSGruppiProgetti)}) {
          IgnoraErrori([&] { t->Cancel(); });
        }
        Avvisa(testo);
      },
      [&] {
        // Cancel comes before each reopening so that an insert or edit left pending by earlier
        // work is discarded.
        TRSProgetti->Cancel();
        RiapriDataSet(TRSProgetti);
        TRSGruppiProgetti->Cancel();
        RiapriDataSet(TRSGruppiProgetti);
        TRSProtProgetti->Cancel();
        RiapriDataSet(TRSProtProgetti);
        const QString titolo = DMIBbas ? DMIBbas->GetTitoloReport(2, tTestaDoc) : QString();
        QString data;
        FormattaDataTipo(8, data, FieldDay(tTestaDoc, QStringLiteral("DataDocumento")));
        const QString cliente = TestoCampo(tTestaDoc, QStringLiteral("IdCliente"));
        const QString descrizione =
            titolo + QStringLiteral(" del ") + data + QStringLiteral(" (") + cliente + QStringLiteral(")");
        const int anno = InteroCampo(tTestaDoc, QStringLiteral("Anno"));
        const QVariant giorno = tTestaDoc->FieldByName(QStringLiteral("DataDocumento"))->AsVariant();

        // The yearly number: one statement adds to the stored counter in the
        // caller's transaction, so the row stays locked until it ends and two
        // connections never draw the same number.
        int numero = 0;
        // When yearly numbering is off, numero stays 0 and the project's Numero is not set. A year
        // without a counter row is refused, not created.
        if (ConfigStore().GetSCOM01()->FlNumProgetto()) {
          const QVariantMap a{{QStringLiteral("Anno"), anno}};
          if (Database()
                  .ExecSQL(QStringLiteral("UPDATE ProtProgetti SET ProgProgetto = ProgProgetto + 1 WHERE Anno = :Anno"),
                           a)
                  .numRowsAffected() < 1)
            throw XException(proceduremsg::ProtocolliProgettiNonPresenti(anno));
          // Read after the update, so it is the number just drawn: a stored 41 becomes 42 and the
          // project gets 42.
          numero = IntOf(
              Database().ScalarValue(QStringLiteral("SELECT ProgProgetto FROM ProtProgetti WHERE Anno = :Anno"), a));
        }

        QString gruppo;
        // "24001000057-003" loses its last four characters and gives group "24001000057". A row's
        // barcode code does not contain the order, so in that case the group is built from
        // KOrdiniCliT, without a check digit: key 123 gives "200000000123".
        if (FlRigo == 1)
          gruppo = IdProgetto.left(std::max<qsizetype>(IdProgetto.size() - 4, 0));
        else if (FlRigo == 2)
          gruppo = QStringLiteral("2") +
                   Maschera(QStringLiteral("00000000000"), InteroCampo(tTestaDoc, QStringLiteral("KOrdiniCliT")));
        // Rows of one order share the group, so only the first one inserts it. It is posted before
        // the project that refers to it.
        if (!gruppo.isEmpty() && IntOf(Database().ScalarValue(
                                     QStringLiteral("SELECT COUNT(*) FROM GruppiProgetti WHERE IdGruppoProgetto = :G"),
                                     {{QStringLiteral("G"), gruppo}})) == 0) {
          TRSGruppiProgetti->Append();
          TRSGruppiProgetti->FieldByName(QStringLiteral("IdGruppoProgetto"))->SetAsString(gruppo);
          TRSGruppiProgetti->FieldByName(QStringLiteral("DsGruppoProgetto"))->SetAsString(descrizione);
          TRSGruppiProgetti->Post();
        }

        TRSProgetti->Append();
        auto campo = [&](const char* nome) { return TRSProgetti->FieldByName(QLatin1String(nome)); };
        campo("IdProgetto")->SetAsString(IdProgetto);
        campo("DsProgetto")->SetAsString(descrizione);
        campo("Anno")->SetAsInteger(anno);
        campo("DataCreazione")->SetAsVariant(giorno);
        campo("DataInizio")->SetAsVariant(giorno);
        campo("IdClienteTp")->SetAsString(QStringLiteral("CL"));
        campo("IdCliente")->SetAsString(cliente);
        // A suspended order starts its project in FlStato 2, any other in 0.
        campo("FlStato")->SetAsInteger(InteroCampo(tTestaDoc, QStringLiteral("FlSospeso")) == 1 ? 2 : 0);
        if (TipoProgetto == 1) {
          campo("IdProdotto")->SetAsString(TestoCampo(tRigoDoc, QStringLiteral("IdProdotto")));
          campo("Quantita")->SetAsVariant(tRigoDoc->FieldByName(QStringLiteral("QuantitaOrd"))->AsVariant());
          // Replaces the order description set above with the title and the row's own description;
          // the group keeps the order's.
          campo("DsProgetto")
              ->SetAsString(titolo + QStringLiteral(" - ") + TestoCampo(tRigoDoc, QStringLiteral("Descrizione")));
        }
        if (numero > 0) campo("Numero")->SetAsInteger(numero);
        if (!gruppo.isEmpty()) campo("IdGruppoProgetto")->SetAsString(gruppo);
        TRSProgetti->Post();
        return true;
      });
}

// Makes the code, reuses or creates the project, then writes the code to the order (TipoProgetto
// 0) or to its row (1). Any other TipoProgetto only makes sure that the project exists.
// FlAssProgetto 2 means one project per row.
bool TDMISCom::AssegnaProgetto(int TipoProgetto, int FlAssProgetto, TDataSet* tTestaDoc, TDataSet* tRigoDoc,
                               int FlCreaProgetto) {
  return EsitoRegola(Avvisa, [&] {
    const QString codice = GeneraCodiceProgetto(FlAssProgetto == 2, tTestaDoc, tRigoDoc, FlCreaProgetto);
    if (codice.isEmpty()) throw XException(QStringLiteral("Errore in generazione codice progetto"));
    const auto esistente =
        FirstRow(Database(), XSQLTestEsisteProgetto->CommandText(), {{QStringLiteral("IdProgetto"), codice}});
    // A project already there for the same customer is reused as it is. For another customer only
    // IdStato 10 lets the user choose to go on; every other state raises. Going on does not change
    // the project's customer.
    if (esistente) {
      if (esistente->Text(QStringLiteral("IdCliente")) != TestoCampo(tTestaDoc, QStringLiteral("IdCliente"))) {
        const QString rifiuto =
            QStringLiteral("Il progetto risulta assegnato ad altro cliente, impossibile proseguire");
        if (esistente->Int(QStringLiteral("IdStato")) != 10) throw XException(rifiuto);
        if (MostraMessaggio(QStringLiteral("Il progetto risulta assegnato ad altro cliente, proseguo ?"),
                            mtConfirmation, {mbYes, mbNo}, 1) != mrYes)
          throw XException(rifiuto);
      }
    } else {
      // Selects the group rule of GeneraProgetto: 0 for a project of the whole order, 2 for a row
      // with a barcode code, 1 for a row with a suffixed code.
      const int gruppo = FlAssProgetto != 2 ? 0 : (FlCreaProgetto == 2 ? 2 : 1);
      // GeneraProgetto shows its own error and answers false; raising here keeps the code from
      // being written to the order.
      if (!GeneraProgetto(codice, tTestaDoc, tRigoDoc, gruppo, TipoProgetto))
        throw XException(proceduremsg::kErroreCreazioneProgetto);
    }
    TDataSet* destinazione = TipoProgetto == 0 ? tTestaDoc : TipoProgetto == 1 ? tRigoDoc : nullptr;
    if (destinazione) {
      // A dataset already in edit or insert keeps its pending changes. The code is only set in the
      // field; posting is left to the caller.
      if (destinazione->State() != dsEdit && destinazione->State() != dsInsert) destinazione->Edit();
      destinazione->FieldByName(QStringLiteral("IdProgetto"))->SetAsString(codice);
    }
    return true;
  });
}

// Passes the request unchanged to the object that Magazzino() returns, as do the three look-ups
// below.
quint8 TDMISCom::GetInfoStatoProgetto(const QString& IdProgetto) {
  return Magazzino().GetInfoStatoProgetto(IdProgetto);
}

bool TDMISCom::GetInfoStatoProgetto(const QString& IdProgetto, DayNumber DataTest, QString& Messaggio) {
  return Magazzino().GetInfoStatoProgetto(IdProgetto, DataTest, Messaggio);
}

QString TDMISCom::GetClienteProgetto(const QString& IdProgetto) { return Magazzino().GetClienteProgetto(IdProgetto); }

QString TDMISCom::GetClienteProgetto(const QString& IdProgetto, const QString& ClienteDoc, int& Stato) {
  return Magazzino().GetClienteProgetto(IdProgetto, ClienteDoc, Stato);
}
