/*
 * Turns typed or scanned codes into product codes, checks that a product may be used, and settles
 * the season check, the location handling and the warehouse of a row. The longest path is
 * CercaProdotto: a scanned text may be cut into pieces by a stored layout, one piece then replaces
 * the code, and the searches run in the caller's order until one finds a product. Its helper class
 * works on the same query object, so the query is closed before it takes another statement.
 * TXArticoloDettagli stands apart: it needs Initialize first and then remembers the flags of the
 * last product read.
 */
#include "erp/base/Products.h"

#include <array>
#include <QSqlQuery>
#include <vector>

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

using basehelpers::Avviso;
using basehelpers::Nota;

namespace {

// A null date becomes day 0, which the callers rely on: an obsolete product without a change date
// counts as obsolete for a document of day 0 or later.
DayNumber dayOf(TXField* f) { return f->IsNull() ? 0 : dayNumberFromDateTime(f->AsDateTime()); }

// Blank or unreadable text gives 0 without a message, so a damaged quantity or price piece of a
// barcode ends up as 0.
long double numberOf(const QString& text) {
  long double v = 0;
  const QByteArray t = text.trimmed().toLatin1();
  if (t.isEmpty() || !parseDecimalText(std::string_view(t.constData(), size_t(t.size())), v)) return 0;
  return v;
}

// One piece of a composite barcode.
struct Pezzo {
  // Selects the target field in CercaProdotto; 0 and 10 are passed over there.
  int tipo = 0;
  // Counted from 1; a value below 1 yields no text.
  int posizione = 0;
  int lunghezza = 0;
};

// The pieces of the layout QAppo stands on.
std::vector<Pezzo> pezziDi(TDataSet* ds) {
  std::vector<Pezzo> out;
  // The layout is a fixed set of eight numbered column triples, TipoCampo01, PosizioneCampo01,
  // LenCampo01 up to 08. Both layout tables must have them, and the dataset must be open on a row.
  for (int n = 1; n <= 8; ++n) {
    const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    Pezzo p;
    p.tipo = ds->FieldByName(QStringLiteral("TipoCampo") + nn)->AsInteger();
    p.posizione = ds->FieldByName(QStringLiteral("PosizioneCampo") + nn)->AsInteger();
    p.lunghezza = ds->FieldByName(QStringLiteral("LenCampo") + nn)->AsInteger();
    out.push_back(p);
  }
  return out;
}

// A look-up of an alternative code through QAppo: the first row's product
// and use flag. A failure is shown and finds nothing.
class CodiciAlternativi {
 public:
  // The query is borrowed, not owned: it must outlive this object, and a result the caller still
  // has open on it is closed by the next search.
  explicit CodiciAlternativi(TXQuery* q) : q_(q) {}

  // `condizioni` follows "WHERE DsCodProdotto = :Codice"; values bound.
  QString Cerca(const QString& codice, const QString& condizioni, const QVariantMap& valori) {
    // Cleared first, so that a search without a hit does not report the flag of the search before
    // it.
    flUtilizzo_ = 0;
    QString prodotto;
    try {
      if (q_->Active()) q_->Close();
      if (TXDatabase* db = q_->Database()) {
        // Under a savepoint: a failed read is shown and leaves the caller's
        // transaction usable on PostgreSQL.
        QString errore;
        if (!db->RunIgnoringErrors([&] { prodotto = leggi(codice, condizioni, valori); }, &errore)) {
          // The read may have stopped between Open and Close, or after the flag was set, so both
          // are put back before the failure is shown.
          if (q_->Active()) q_->Close();
          flUtilizzo_ = 0;
          Avviso(errore);
          return {};
        }
        return prodotto;
      }
      // Without a connection on the query there is no savepoint to run under; a failure is then
      // caught by the handlers below.
      prodotto = leggi(codice, condizioni, valori);
    } catch (const XException& e) {
      if (q_->Active()) q_->Close();
      Avviso(e.Message());
      return {};
    } catch (const std::exception& e) {
      if (q_->Active()) q_->Close();
      Avviso(QString::fromUtf8(e.what()));
      return {};
    }
    return prodotto;
  }

 private:
  QString leggi(const QString& codice, const QString& condizioni, const QVariantMap& valori) {
    QString prodotto;
    {
      // The condition becomes part of the statement text. The searches below pass fixed text only
      // and hand the account values over as parameters.
      q_->SetSQL({QStringLiteral("SELECT IdProdotto, FlUtilizzo FROM ArticoliCliFor "),
                  QStringLiteral("WHERE DsCodProdotto = :Codice") + condizioni});
      // Empty texts go to the server as '', never as NULL.
      q_->Params().ParamByName(QStringLiteral("Codice"))->SetAsString(sqlrows::TextParam(codice));
      // Each key must be the name of a parameter that occurs in the condition text.
      for (auto it = valori.begin(); it != valori.end(); ++it) {
        const QString v = it.value().toString();
        q_->Params().ParamByName(it.key())->SetAsString(sqlrows::TextParam(v));
      }
      q_->Open();
      if (!q_->IsEmpty()) {
        prodotto = q_->FieldByName(QStringLiteral("IdProdotto"))->AsString();
        flUtilizzo_ = q_->FieldByName(QStringLiteral("FlUtilizzo"))->AsInteger();
      }
      q_->Close();
    }
    return prodotto;
  }

 public:
  QString MagazzinoBarcode(const QString& c) {
    return Cerca(c, QStringLiteral(" AND IdContoTp = 'MG' AND IdConto = '' AND TipoCodice <> 0"), {});
  }
  // Has no condition on IdConto, so the barcode matches whichever supplier it is recorded for.
  QString FornitoriBarcode(const QString& c) {
    return Cerca(c, QStringLiteral(" AND IdContoTp = 'FO' AND TipoCodice <> 0"), {});
  }
  // Differs from BarcodeConto only in TipoCodice: 0 here, anything else there, so one row can
  // never answer both.
  QString CodiceConto(const QString& c, const QString& tipo, const QString& conto) {
    return Cerca(c, QStringLiteral(" AND IdContoTp = :TipoConto AND IdConto = :Conto AND TipoCodice = 0"),
                 {{"TipoConto", tipo}, {"Conto", conto}});
  }
  QString BarcodeConto(const QString& c, const QString& tipo, const QString& conto) {
    return Cerca(c, QStringLiteral(" AND IdContoTp = :TipoConto AND IdConto = :Conto AND TipoCodice <> 0"),
                 {{"TipoConto", tipo}, {"Conto", conto}});
  }
  // Belongs to the latest search only; read it before starting another one.
  int FlUtilizzo() const { return flUtilizzo_; }

 private:
  TXQuery* q_;
  int flUtilizzo_ = 0;
};

}  // namespace

// Refuses an unknown or obsolete code and, with FlProvvisorio, one already defined; each refusal
// shows a warning. States 2 and 3 only show a note and are accepted. On success the dataset stands
// on the product.
bool TestProdotto(TDataSet* TArticoli, const QString& Codice, DayNumber DataDoc, bool FlProvvisorio) {
  const QString etichetta = FlProvvisorio ? QStringLiteral("Prodotto provvisorio") : QStringLiteral("Prodotto");
  const QString minuscola = etichetta.toLower();
  RiapriDataSet(TArticoli);
  if (!TArticoli->Locate(QStringLiteral("IdProdotto"), Codice)) {
    MostraMessaggio(QStringLiteral("Codice %1 <%2> non valido.").arg(minuscola, Codice), mtWarning, {mbOK});
    return false;
  }
  const int stato = TArticoli->FieldByName(QStringLiteral("FlStato"))->AsInteger();
  // State 1 counts from its date on: with a change on day 100, a document of day 99 is accepted
  // and one of day 100 refused.
  if (stato == 1 && dayOf(TArticoli->FieldByName(QStringLiteral("DataCambioStato"))) <= DataDoc) {
    QString testo =
        QStringLiteral("Il ") + minuscola + QStringLiteral(" <") + Codice + QStringLiteral("> risulta obsoleto.");
    // The alternative code is only named in the message; the caller's code is not replaced.
    const QString alternativo = TArticoli->FieldByName(QStringLiteral("IdProdottoAlt"))->AsString();
    if (!alternativo.isEmpty()) testo += QStringLiteral("\nUtilizzare codice alternativo: ") + alternativo;
    Avviso(testo);
    return false;
  }
  // A provisional product passes while DataDefStato is empty, since a null date reads as 0; the
  // state notes are reached only on this accepting path.
  if (!FlProvvisorio || dayOf(TArticoli->FieldByName(QStringLiteral("DataDefStato"))) <= 0) {
    if (stato == 2)
      Nota(etichetta + QStringLiteral(" < ") + Codice + QStringLiteral(" > ") + QStringLiteral(" in esaurimento."));
    if (stato == 3)
      Nota(etichetta + QStringLiteral(" < ") + Codice + QStringLiteral(" > ") + QStringLiteral(" in revisione."));
    return true;
  }
  Avviso(QStringLiteral("Il %1 <%2> è già stato definito.").arg(minuscola, Codice));
  return false;
}

// Returns the product found or, when no search succeeds, the code searched for. A non-empty answer
// is therefore no proof that the product exists, and the caller still has to check it.
QString CercaProdotto(const XOpzioniCercaProdotto& opzioni, TDataSet* TArticoli, TXQuery* QAppo,
                      const QString& ProdottoIn, const QString& TipoConto, const QString& Conto,
                      const std::array<int, 4>& OrdineRicerca, PDatiBarcode DatiBarcode) {
  // The working code: a barcode piece may replace it, and from then on the searches, the message
  // and the fallback answer use the replacement.
  QString Prodotto = ProdottoIn;
  CodiciAlternativi alt(QAppo);
  // Without a callback no code counts as existing.
  auto esiste = [&](const QString& codice) { return opzioni.esisteProdotto && opzioni.esisteProdotto(codice); };
  if (DatiBarcode) {
    *DatiBarcode = TDatiBarcode();
    // With FlCtrlBarcode set, only codes beginning with 2 are cut up; without it every code is
    // tried.
    if (!opzioni.FlCtrlBarcode || Prodotto.startsWith(QLatin1Char('2'))) {
      std::vector<Pezzo> pezzi;
      bool layout = false;
      // A supplier's own layout takes precedence over the general one and is looked for only when
      // the account is a supplier with a code.
      if (TipoConto.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0 && !Conto.isEmpty()) {
        if (QAppo->Active()) QAppo->Close();
        QAppo->SetSQL({QStringLiteral("SELECT * FROM BPOSTipiBarcodeFor WHERE IdFornitore = :IdFornitore")});
        QAppo->Params().ParamByName(QStringLiteral("IdFornitore"))->SetAsString(Conto);
        QAppo->Open();
        if (!QAppo->IsEmpty()) {
          pezzi = pezziDi(QAppo);
          layout = true;
        }
        QAppo->Close();
      }
      if (!layout) {
        // The second character picks the general layout: "2345" asks for type 3. A single
        // character or a non-digit asks for type 0.
        const QChar c = Prodotto.size() > 1 ? Prodotto.at(1) : QChar();
        const int tipo = c.isDigit() ? c.digitValue() : 0;
        if (QAppo->Active()) QAppo->Close();
        QAppo->SetSQL({QStringLiteral("SELECT * FROM TipiBarcode WHERE IdTipoBarcode = :IdTipoBarcode")});
        QAppo->Params().ParamByName(QStringLiteral("IdTipoBarcode"))->SetAsInteger(tipo);
        QAppo->Open();
        if (!QAppo->IsEmpty()) {
          pezzi = pezziDi(QAppo);
          layout = true;
        }
        QAppo->Close();
      }
      // A code already known as a whole is not cut up. These look-ups reuse QAppo, which is why
      // the pieces were copied out and the query closed beforehand; the chain stops at the first
      // hit.
      const bool giaNoto = layout && (esiste(Prodotto) || !alt.MagazzinoBarcode(Prodotto).isEmpty() ||
                                      !alt.FornitoriBarcode(Prodotto).isEmpty() ||
                                      !alt.CodiceConto(Prodotto, TipoConto, Conto).isEmpty() ||
                                      !alt.BarcodeConto(Prodotto, TipoConto, Conto).isEmpty());
      if (layout && !giaNoto) {
        for (const Pezzo& p : pezzi) {
          if (p.tipo == 0 || p.tipo == 10) continue;
          // Converts the position from base 1 to base 0: position 3 and length 5 of "2112345678"
          // give "12345". The lower limit of 0 matters because mid takes a length of -1 as "up to
          // the end".
          const QString testo = p.posizione >= 1 ? Prodotto.mid(p.posizione - 1, std::max(p.lunghezza, 0)) : QString();
          if (testo.isEmpty()) continue;
          switch (p.tipo) {
            case 1: DatiBarcode->CodArticolo = testo; break;
            case 2: DatiBarcode->BarcodeArticolo = testo; break;
            case 3: DatiBarcode->ArticoloCliFor = testo; break;
            case 4: DatiBarcode->IdVariante = testo; break;
            case 5: DatiBarcode->IdGruppo = testo; break;
            case 6: DatiBarcode->IdLotto = testo; break;
            // The digits carry three implied decimals: "01250" becomes 1250 / 1000 = 1.25, then
            // rounded to the quantity decimals.
            case 7: DatiBarcode->Quantita = ArrotondaValore(opzioni.DecimaliQuantita, numberOf(testo) / 1000); break;
            case 8: {
              // The price has as many implied decimals as DecimaliValore. With 2, "00995" becomes
              // "009.95", that is 9.95; "5" is first padded to "005" and becomes "0.05". The
              // padding to d + 1 digits keeps one digit before the point.
              const int d = std::max(opzioni.DecimaliValore, 0);
              QString cifre = testo.trimmed();
              if (d > 0) {
                cifre = cifre.rightJustified(d + 1, QLatin1Char('0'));
                cifre.insert(cifre.size() - d, QLatin1Char('.'));
              }
              DatiBarcode->Prezzo = ArrotondaValore(d, numberOf(cifre));
              break;
            }
            case 99: DatiBarcode->IdBarcode = testo; break;
            default: break;
          }
        }
        // The article code wins over the article barcode, and that over the account's code. When
        // all three are empty the code stays whole, while the other pieces are still handed back.
        if (!DatiBarcode->CodArticolo.isEmpty()) {
          Prodotto = DatiBarcode->CodArticolo;
        } else if (!DatiBarcode->BarcodeArticolo.isEmpty()) {
          Prodotto = DatiBarcode->BarcodeArticolo;
        } else if (!DatiBarcode->ArticoloCliFor.isEmpty()) {
          Prodotto = DatiBarcode->ArticoloCliFor;
        }
      }
    }
  }

  QString trovato;
  int flUtilizzo = 0;
  // The first search with a hit ends the loop; entries other than 1 to 4 do nothing and can fill
  // unused places.
  for (int tipo : OrdineRicerca) {
    switch (tipo) {
      case 1: {
        // A hit in the product table has no use flag, so the test for obsolete codings after the
        // loop never applies to it.
        flUtilizzo = 0;
        if (QAppo->Active()) QAppo->Close();
        // The code is first taken as a base code: of its revisions not in state 1, the one with
        // the highest IndiceRevisione is used.
        QAppo->SetSQL({QStringLiteral("SELECT IdProdotto, IndiceRevisione FROM Articoli "),
                       QStringLiteral("WHERE IdProdottoBase = :Codice AND FlStato <> 1"),
                       QStringLiteral("ORDER BY IndiceRevisione DESC")});
        QAppo->Params().ParamByName(QStringLiteral("Codice"))->SetAsString(Prodotto);
        QAppo->Open();
        if (!QAppo->IsEmpty()) {
          QAppo->First();
          trovato = QAppo->FieldByName(QStringLiteral("IdProdotto"))->AsString();
        }
        QAppo->Close();
        if (trovato.isEmpty() && TArticoli && !TArticoli->Active()) TArticoli->Open();
        // Then the code itself is tried. The state is not looked at here, so an obsolete product
        // can be found by its own code; TestProdotto is the one that refuses it.
        if (trovato.isEmpty() && TArticoli && TArticoli->Locate(QStringLiteral("IdProdotto"), Prodotto)) {
          trovato = Prodotto;
        }
        break;
      }
      case 2:
        trovato = alt.CodiceConto(Prodotto, TipoConto, Conto);
        flUtilizzo = alt.FlUtilizzo();
        break;
      case 3:
        trovato = alt.MagazzinoBarcode(Prodotto);
        flUtilizzo = alt.FlUtilizzo();
        // Supplier barcodes are tried only after the warehouse ones, and the flag is read again
        // because it follows the latest search.
        if (trovato.isEmpty()) {
          trovato = alt.FornitoriBarcode(Prodotto);
          flUtilizzo = alt.FlUtilizzo();
        }
        break;
      case 4:
        trovato = alt.BarcodeConto(Prodotto, TipoConto, Conto);
        flUtilizzo = alt.FlUtilizzo();
        break;
      default: break;
    }
    if (!trovato.isEmpty()) break;
  }
  // With FlEscludiObsoleti 0 an obsolete coding is used silently. Any other value shows the note,
  // and 2 also drops the product found and returns the searched code.
  if (!trovato.isEmpty() && opzioni.FlEscludiObsoleti != 0 && flUtilizzo == 1) {
    Nota(QStringLiteral("Codifica <%1> obsoleta per prodotto <%2>").arg(Prodotto, trovato));
    if (opzioni.FlEscludiObsoleti == 2) return Prodotto;
  }
  return trovato.isEmpty() ? Prodotto : trovato;
}

// Check 0 asks for a product with a sector; check 1 also for a FlTipoGestionePrezzo other than 0.
// Other checks fail before the dataset is touched. Locate moves the caller's dataset.
bool MBASTestProdotto(TDataSet* lkArticoli, int TipoCTRL, const QString& IdProdotto) {
  if (TipoCTRL != 0 && TipoCTRL != 1) return false;
  if (!lkArticoli->Active()) lkArticoli->Open();
  if (!lkArticoli->Locate(QStringLiteral("IdProdotto"), IdProdotto)) return false;
  if (lkArticoli->FieldByName(QStringLiteral("IdSettore"))->AsString().isEmpty()) return false;
  return TipoCTRL == 0 || lkArticoli->FieldByName(QStringLiteral("FlTipoGestionePrezzo"))->AsInteger() != 0;
}

// Gives 0 when seasons are not managed, otherwise 1 if the area's check flag is set and 2 if not.
// An area not listed keeps 1.
int VMTestStagione(const XOpzioniStagione& o, int AreaDoc) {
  if (!o.FlGesStagione) return 0;
  int risultato = 1;
  switch (AreaDoc) {
    case ADVendite: risultato = o.FlCheckStVEN != 0 ? 1 : 2; break;
    case ADAcquisti: risultato = o.FlCheckStACQ != 0 ? 1 : 2; break;
    case ADOrdiniCli: risultato = o.FlCheckStORC != 0 ? 1 : 2; break;
    case ADOrdiniFor: risultato = o.FlCheckStORF != 0 ? 1 : 2; break;
    case ADMagazzino: risultato = o.FlCheckStMAG != 0 ? 1 : 2; break;
    default: break;
  }
  // Forcing can only turn 1 into 2; with "S" the answer is therefore 0 or 2.
  if (risultato == 1 && o.FlForzaStagione == QLatin1String("S")) risultato = 2;
  return risultato;
}

// FlArt is the product's flag when the caller already knows it, and a negative value has it read
// from Articoli. Warehouse 0 leaves the warehouse out of the test.
bool TestUbicazione(TXDatabase& db, const QString& IdProdotto, int IdMagazzino, int FlArt) {
  auto ubicazioniMagazzino = [&] {
    QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT FlUbicazioni FROM Magazzini WHERE IdMagazzino = :IdMagazzino"),
                             {{"IdMagazzino", IdMagazzino}});
    return q.next() && q.value(0).toInt() == 1;
  };
  // The order of the conditions spares the query when the product's flag or warehouse 0 already
  // decides.
  if (FlArt >= 0) return FlArt == 1 && (IdMagazzino == 0 || ubicazioniMagazzino());
  if (IdMagazzino != 0) {
    // One statement reads both flags; if either the product or the warehouse is missing there is
    // no row and the answer is false.
    QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT A.FlGesGruppi, M.FlUbicazioni\nFROM Articoli A, Magazzini M\n"
                                            "WHERE A.IdProdotto = :IdProdotto AND M.IdMagazzino = :IdMagazzino"),
                             {{"IdProdotto", IdProdotto}, {"IdMagazzino", IdMagazzino}});
    return q.next() && q.value(0).toInt() == 1 && q.value(1).toInt() == 1;
  }
  QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT FlGesGruppi FROM Articoli WHERE IdProdotto = :IdProdotto"),
                           {{"IdProdotto", IdProdotto}});
  return q.next() && q.value(0).toInt() == 1;
}

void AssegnaMagazzinoRigo(TXDatabase& db, const XOpzioniMagazzino& o, int FlTipoDocumento, int IdUtente,
                          const QString& IdCausale, int IdMagTesta, int IdMagCausale, int IdMagProdotto,
                          TXField* CampoMagazzino) {
  TDataSet* ds = CampoMagazzino ? CampoMagazzino->DataSet() : nullptr;
  // Writes only into a row already being edited or inserted; in other states it leaves quietly
  // rather than starting an edit.
  if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
  if (o.FlTipoMagazzini == 2) {
    if (CampoMagazzino->AsInteger() != 0) CampoMagazzino->SetAsInteger(0);
    return;
  }
  int utente = 0;
  {
    QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT IdMagazzino FROM PreferenzeUtenti WHERE IdUtente = :IdUtente"),
                             {{"IdUtente", IdUtente}});
    if (q.next()) utente = q.value(0).toInt();
  }
  std::array<int, 5> livelli{};
  // Kept apart from the levels: a rule whose five levels are all 0 still counts as a rule and
  // gives warehouse 0, not the fallback order.
  bool regola = false;
  // A fixed array, not a temporary vector: nothing on the heap for three keys.
  const std::array<std::pair<int, QString>, 3> chiavi{
      {{FlTipoDocumento, IdCausale}, {FlTipoDocumento, QString()}, {-1, QString()}}};
  // From the particular to the general: document type with its causale, the type alone, then type
  // -1. A row whose FlUtilizzo is not 0 is passed over and the next key tried.
  for (const auto& [tipo, causale] : chiavi) {
    // An empty text binds as '' (a null text would bind NULL and match nothing).
    QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT FlUtilizzo, FlLivello01, FlLivello02, FlLivello03, FlLivello04, "
                                            "FlLivello05\nFROM CfgSelMagazzino\nWHERE FlTipoDocumento = :Tipo AND "
                                            "IdCausale = :Causale"),
                             {{"Tipo", tipo}, {"Causale", sqlrows::TextParam(causale)}});
    if (q.next() && q.value(0).toInt() == 0) {
      for (int k = 0; k < 5; ++k) livelli[size_t(k)] = q.value(k + 1).toInt();
      regola = true;
      break;
    }
  }
  int magazzino = 0;
  // With a rule, the first level giving a warehouse other than 0 wins: levels 3, 1 with no user
  // preference and product warehouse 12 give 12. Without a rule the order is product, header,
  // causale, then the default text.
  if (regola) {
    for (int livello : livelli) {
      int m = 0;
      switch (livello) {
        case 1: m = IdMagProdotto; break;
        case 2: m = IdMagCausale; break;
        case 3: m = utente; break;
        case 4: m = o.IdMagazzinoDefault; break;
        case 5: m = IdMagTesta; break;
        default: break;
      }
      if (m != 0) {
        magazzino = m;
        break;
      }
    }
  } else if (IdMagProdotto != 0) {
    magazzino = IdMagProdotto;
  } else if (IdMagTesta != 0) {
    magazzino = IdMagTesta;
  } else if (IdMagCausale != 0) {
    magazzino = IdMagCausale;
  } else {
    bool ok = false;
    // A default that is empty or not a whole number gives warehouse 0.
    const int v = o.ValoreDefaultMagazzino.trimmed().toInt(&ok);
    magazzino = ok ? v : 0;
  }
  // The null test makes an empty field receive an explicit 0; a field already holding the chosen
  // warehouse is not written again.
  if (CampoMagazzino->IsNull() || CampoMagazzino->AsInteger() != magazzino) CampoMagazzino->SetAsInteger(magazzino);
}

TXArticoloDettagli::TXArticoloDettagli() = default;

TXArticoloDettagli::~TXArticoloDettagli() {
  // The datasets are null when Initialize was never called.
  if (FArticoli && FArticoli->Active()) FArticoli->Close();
  if (FMagazzini && FMagazzini->Active()) FMagazzini->Close();
}

// Must run before LeggiParametri. Calling it again replaces both datasets and drops the remembered
// answer, so the next read goes to the new connection.
void TXArticoloDettagli::Initialize(TXDatabase* ADatabase) {
  FArticoli = std::make_unique<TXSQLDataSet>();
  FArticoli->SetSQLConnection(ADatabase);
  FArticoli->SetCommandText(QStringLiteral(
      "SELECT FlGesVarianti, FlGesGruppi, FlGesLotti, FlOrdLotti FROM Articoli WHERE IdProdotto = :IdProdotto"));
  FMagazzini = std::make_unique<TXSQLDataSet>();
  FMagazzini->SetSQLConnection(ADatabase);
  FMagazzini->SetCommandText(QStringLiteral("SELECT FlUbicazioni FROM Magazzini WHERE IdMagazzino = :IdMagazzino"));
  FLetto = false;
}

void TXArticoloDettagli::LeggiParametri(const QString& Prodotto, int Magazzino, int TipoCalcolo) {
  // The same three arguments keep the flags already read; a change in the tables meanwhile is not
  // noticed until an argument differs or Initialize runs again.
  if (FLetto && Prodotto == FIdProdotto && Magazzino == FIdMagazzino && TipoCalcolo == FFlTipoCalcolo) return;
  if (!FArticoli || !FMagazzini) throw XException(QStringLiteral("TXArticoloDettagli non inizializzato"));
  // These values stay for an unknown product: no flags, and -1 as the lot order.
  FFlVarianti = FFlUbicazioni = FFlLotti = false;
  FFlTipoOrdinamento = -1;
  FArticoli->Params().ParamByName(QStringLiteral("IdProdotto"))->SetAsString(Prodotto);
  FArticoli->Open();
  if (!FArticoli->IsEmpty()) {
    FFlVarianti = FArticoli->FieldByName(QStringLiteral("FlGesVarianti"))->AsInteger() == 1;
    FFlUbicazioni = FArticoli->FieldByName(QStringLiteral("FlGesGruppi"))->AsInteger() == 1;
    FFlLotti = FArticoli->FieldByName(QStringLiteral("FlGesLotti"))->AsInteger() == 1;
    FFlTipoOrdinamento = FArticoli->FieldByName(QStringLiteral("FlOrdLotti"))->AsInteger();
  }
  FArticoli->Close();
  // In modes 0 and 2 locations count only if the warehouse manages them too, and a missing
  // warehouse switches them off. In other modes the product's flag alone decides.
  if (FFlUbicazioni && (TipoCalcolo == 0 || TipoCalcolo == 2)) {
    FMagazzini->Params().ParamByName(QStringLiteral("IdMagazzino"))->SetAsInteger(Magazzino);
    FMagazzini->Open();
    FFlUbicazioni = !FMagazzini->IsEmpty() && FMagazzini->FieldByName(QStringLiteral("FlUbicazioni"))->AsInteger() == 1;
    FMagazzini->Close();
  }
  FIdProdotto = Prodotto;
  FIdMagazzino = Magazzino;
  FFlTipoCalcolo = TipoCalcolo;
  FLetto = true;
}

// LeggiParametri throws on the new object until Initialize has been called on it.
std::unique_ptr<TXArticoloDettagli> CreaArticoloDettagli() {
  return XFactoryCreate<TXArticoloDettagli>(QStringLiteral("TXArticoloDettagli"));
}
