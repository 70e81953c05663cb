// TDMISBas: the VAT codes of document rows and their agreement on the
// OSS/IOSS regime.
#include <QHash>
#include <cmath>
#include <optional>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

using documenthelpers::Regole;

// The reverse-charge data of a product.
struct ProdottoRC {
  // IdIvaRCAcq can replace the VAT code on documents that are not sales, IdIvaRCVen on sales to a
  // customer that is itself flagged. IdTariffa serves only the private-EU-customer rule.
  bool FlIvaRC = false;
  QString IdIva, IdIvaRCAcq, IdIvaRCVen, IdTariffa;
};

// Runs a step when the scope ends, also on an exception.
template <class F>
struct AllaFine {
  // Runs inside a destructor, which is noexcept by default: an exception leaving f would end the
  // program, so the callable has to swallow its own errors.
  F f;
  ~AllaFine() { f(); }
};
// Lets the compiler deduce F from the lambda in a braced initialisation; before C++20 an aggregate
// needs this guide.
template <class F>
AllaFine(F) -> AllaFine<F>;

}  // namespace

// Builds the code in layers, each able to replace the one before: the product's own code, the
// header's exemption, reverse charge, and last the private-EU-customer rule. For a product with
// code A and sales reverse-charge code B, both flags set and no exemption, a flagged customer gets
// B and an unflagged one keeps A, before the last rule runs.
QString TDMISBas::GetIdIvaRigoDoc(int AFlTipoDocumento, int ATipoRigo, TDataSet* ADsTestaDoc, TDataSet* ADsArticolo,
                                  const QString& AIdProdotto, bool AFlProvvisorio) {
  QString result;
  TDMIBbas& regole = Regole();
  const bool vendita = regole.CheckIsDocumentoVendita(AFlTipoDocumento);
  const QString idEsenzione = TestoCampo(ADsTestaDoc, QStringLiteral("IdEsenzione"));
  const QString tipoConto = TestoCampo(ADsTestaDoc, QStringLiteral("IdClienteTp"));
  QString tariffa;
  // The private-EU-customer rule has the last word, also when a read failed.
  auto clienteUE = [&] {
    // Applies to sales documents whose account type is CL. It changes result in place and reads
    // tariffa by reference, so it sees the tariff loaded later in the method.
    if (!vendita || tipoConto != QLatin1String("CL")) return;
    TParamAssegnaIdIvaClienteUE p;
    p.IdCliente = TestoCampo(ADsTestaDoc, QStringLiteral("IdCliente"));
    p.IdDestinazione = InteroCampo(ADsTestaDoc, QStringLiteral("IdDestinazione"));
    p.IdTariffaDogana = tariffa;
    p.FlTipoRegimeOSS = regole.GetTipoRegimeOSSDocumento(AFlTipoDocumento, ADsTestaDoc);
    p.DataDocumento = FieldDay(ADsTestaDoc, QStringLiteral("DataDocumento"));
    regole.AssegnaIdIvaClientePrivatoUE(p, result);
  };
  try {
    // Stays empty when there is neither a dataset nor a product code, or when the query finds no
    // row. That is different from a product whose fields are blank, which still takes the product
    // branch.
    std::optional<ProdottoRC> prodotto;
    if (ADsArticolo) {
      prodotto = ProdottoRC{
          InteroCampo(ADsArticolo, QStringLiteral("FlIvaRC")) == 1, TestoCampo(ADsArticolo, QStringLiteral("IdIva")),
          TestoCampo(ADsArticolo, QStringLiteral("IdIvaRCAcq")), TestoCampo(ADsArticolo, QStringLiteral("IdIvaRCVen")),
          TestoCampo(ADsArticolo, QStringLiteral("IdTariffa"))};
    } else if (!AIdProdotto.isEmpty()) {
      // The ArticoliProvv query does not select IdTariffa, so its rows have four values and index
      // 4 may be read only for Articoli.
      const QString sql = AFlProvvisorio ? QStringLiteral(
                                               "SELECT FlIvaRC, IdIva, IdIvaRCAcq, IdIvaRCVen FROM ArticoliProvv "
                                               "WHERE IdProdotto = :IdProdotto")
                                         : QStringLiteral(
                                               "SELECT FlIvaRC, IdIva, IdIvaRCAcq, IdIvaRCVen, IdTariffa FROM Articoli "
                                               "WHERE IdProdotto = :IdProdotto");
      if (const auto r = FirstRowValues(Database(), sql, {{QStringLiteral("IdProdotto"), AIdProdotto}})) {
        prodotto = ProdottoRC{IntOf(r->value(0)) == 1, TextOf(r->value(1)), TextOf(r->value(2)), TextOf(r->value(3)),
                              AFlProvvisorio ? QString() : TextOf(r->value(4))};
      }
    }
    if (!prodotto) {
      // Without a product there is no code of its own to fall back on and no reverse charge to
      // consider, so the result rests on the header's exemption.
      result = AssegnaIdEsenzione(idEsenzione, AIdProdotto, ATipoRigo, AFlTipoDocumento);
    } else {
      tariffa = prodotto->IdTariffa;
      result = idEsenzione.isEmpty()
                   ? prodotto->IdIva
                   : regole.AssegnaIdEsenzioneBase(idEsenzione, AIdProdotto, ATipoRigo, AFlTipoDocumento);
      const QString cliente = vendita ? TestoCampo(ADsTestaDoc, QStringLiteral("IdCliente")) : QString();
      // Sales reverse charge needs a named customer of type CL or CP, because the customer's own
      // flag has to be looked up.
      const bool latoVendite =
          vendita && !cliente.isEmpty() && (tipoConto == QLatin1String("CL") || tipoConto == QLatin1String("CP"));
      if (!latoVendite) {
        // A sale without such a customer also lands here and keeps its code, hence the second test
        // on vendita.
        if (!vendita && prodotto->FlIvaRC && !prodotto->IdIvaRCAcq.isEmpty()) result = prodotto->IdIvaRCAcq;
      } else {
        // The account type decides the table: CL customers are in Clienti, CP ones in
        // ClientiProvv.
        const QString sql = tipoConto == QLatin1String("CL")
                                ? QStringLiteral("SELECT FlIvaRC FROM Clienti WHERE IdConto = :IdConto")
                                : QStringLiteral("SELECT FlIvaRC FROM ClientiProvv WHERE IdConto = :IdConto");
        const auto r = FirstRowValues(Database(), sql, {{QStringLiteral("IdConto"), cliente}});
        const bool clienteRC = r && IntOf(r->value(0)) == 1;
        // Product flag, customer flag and a filled IdIvaRCVen are all required. A customer that is
        // not found counts as unflagged.
        if (prodotto->FlIvaRC && clienteRC && !prodotto->IdIvaRCVen.isEmpty()) result = prodotto->IdIvaRCVen;
      }
    }
  } catch (...) {
    clienteUE();
    throw;
  }
  clienteUE();
  return result;
}

void TDMISBas::ImpostaIdEsenzione(int FlTipoAnagrafica, TDataSet* Testa, DayNumber vvData, int FlTipoDocumento) {
  Regole().BBAS_ImpostaIdEsenzione(FlTipoAnagrafica, Testa, vvData, FlTipoDocumento);
}

QString TDMISBas::AssegnaCodiceIva(const QString& IdIva, int TipoRigo, int TipoDoc) {
  return Regole().AssegnaIdIvaBase(IdIva, TipoRigo, TipoDoc);
}

QString TDMISBas::AssegnaCodiceEsenzione(const QString& IdEsenzione, const QString& IdProdotto, int TipoRigo,
                                         int TipoDoc) {
  return Regole().AssegnaIdEsenzioneBase(IdEsenzione, IdProdotto, TipoRigo, TipoDoc);
}

// For rows without a product, so no customs tariff is passed to the EU rule. The order differs
// from GetIdIvaRigoDoc: exemption or given code first, then the EU rule, and AssegnaCodiceIva last
// on whatever came out. Neither the sales side nor the account type is tested here, so the caller
// must use it for sales documents.
QString TDMISBas::AssegnaCodiceIvaRigoNoProdDocVendita(const QString& AIdIva, int ATipoDocumento, int ATipoRigo,
                                                       TDataSet* ADsTesta) {
  TDMIBbas& regole = Regole();
  const QString esenzione = TestoCampo(ADsTesta, QStringLiteral("IdEsenzione"));
  QString result = esenzione.isEmpty() ? AIdIva : esenzione;
  TParamAssegnaIdIvaClienteUE p;
  p.IdCliente = TestoCampo(ADsTesta, QStringLiteral("IdCliente"));
  p.IdDestinazione = InteroCampo(ADsTesta, QStringLiteral("IdDestinazione"));
  p.FlTipoRegimeOSS = regole.GetTipoRegimeOSSDocumento(ATipoDocumento, ADsTesta);
  p.DataDocumento = FieldDay(ADsTesta, QStringLiteral("DataDocumento"));
  regole.AssegnaIdIvaClientePrivatoUE(p, result);
  return AssegnaCodiceIva(result, ATipoRigo, ATipoDocumento);
}

// Checks that the VAT codes in use share one OSS/IOSS regime. Failures are thrown inside the
// protected block and come back as false with the text in AErrMsg. A null row dataset passes with
// an empty message.
bool TDMISBas::ControllaCoerenzaAliquoteIva(int ATipoDocumento, int ATipoRegimeOSS, TDataSet* ADsTestaDoc,
                                            TDataSet* ADsRigheDoc, QString& AErrMsg) {
  AErrMsg.clear();
  if (!ADsRigheDoc) return true;
  const QString filtro = ADsRigheDoc->Filter();
  const bool filtrato = ADsRigheDoc->Filtered();
  const int record = ADsRigheDoc->RecNo();
  // The rows are left as they were found on every path.
  AllaFine ripristino{[&] {
    // Only the rows' view put back: the check has already answered.
    IgnoraErrori([&] {
      // The filter is switched off before its text changes, and the record number goes back last
      // because a position has meaning only once the original view is active again.
      ADsRigheDoc->SetFiltered(false);
      ADsRigheDoc->SetFilter(filtro);
      ADsRigheDoc->SetFiltered(filtrato);
      if (record > 0) ADsRigheDoc->SetRecNo(record);
    });
  }};
  QString errore;
  // Under a savepoint: on PostgreSQL a failed read leaves the caller's transaction usable.
  const bool riuscito = Database().RunIgnoringErrors(
      [&] {
        QHash<QString, int> regimi;  // AliquoteIva: IdIva -> FlRiservatoOSS
        for (const SqlRow& r : AllRows(Database(), QStringLiteral("SELECT IdIva, FlRiservatoOSS FROM AliquoteIva")))
          regimi.insert(r.Text(QStringLiteral("IdIva")), r.Int(QStringLiteral("FlRiservatoOSS")));
        // The first code seeds both bounds. Starting from 0 would make a document whose codes all
        // have regime 1 look mixed, with 0 against 1.
        bool primo = true;
        int minimo = 0, massimo = 0;
        auto conta = [&](const QString& idIva) {
          const auto it = regimi.constFind(idIva);
          // A code missing from AliquoteIva has no known regime, so the check stops with an error
          // instead of treating it as ordinary.
          if (it == regimi.constEnd()) throw XException(documentmsg::ErroreLetturaCodiceIva(idIva));
          if (primo) {
            minimo = massimo = *it;
            primo = false;
          } else {
            minimo = std::min(minimo, *it);
            massimo = std::max(massimo, *it);
          }
        };
        // Rows with Stato 3 are left out of the check. Type 6, or a dataset without a Stato
        // column, is walked under the caller's own filter.
        if (ATipoDocumento != 6 && ADsRigheDoc->FindField(QStringLiteral("Stato"))) {
          ADsRigheDoc->SetFiltered(false);
          ADsRigheDoc->SetFilter(QStringLiteral("Stato <> 3"));
          ADsRigheDoc->SetFiltered(true);
        }
        for (ADsRigheDoc->First(); !ADsRigheDoc->Eof(); ADsRigheDoc->Next()) {
          const TTipoRigoDoc* tipo =
              TrovaTipoRigoDoc(ATipoDocumento, QString(), InteroCampo(ADsRigheDoc, QStringLiteral("TipoRigo")));
          // Rows of an unknown type or of class 2 take no part, so their VAT code cannot cause a
          // mismatch.
          if (!tipo || tipo->FlClasseRigo == 2) continue;
          const QString idIva = TestoCampo(ADsRigheDoc, QStringLiteral("IdIva"));
          if (idIva.isEmpty()) continue;
          conta(idIva);
        }
        // With this setting the header's expenses are taxed by fixed codes that appear on no row,
        // so those codes must be counted as well.
        if (XZT4Config && XZT4Config->SBAS01()->FlTipoIvaSpeseAtt() == 1 && ADsTestaDoc) {
          const DayNumber data = FieldDay(ADsTestaDoc, QStringLiteral("DataDocumento"));
          static const char* const spese[][2] = {{"SpeseIncasso", "IdIvaSpeseIncasso"},
                                                 {"SpeseTrasporto", "IdIvaSpeseTrasporto"},
                                                 {"SpeseImballo", "IdIvaSpeseImballo"},
                                                 {"SpeseVarie", "IdIvaSpeseVarie"}};
          for (const auto& [importo, colonna] : spese) {
            TXField* f = ADsTestaDoc->FindField(QLatin1String(importo));
            // An expense counts only if its column exists and its amount is not zero at six
            // decimals: 0.0000001 rounds to 0 and is skipped.
            if (!f || ArrotondaValore(6, f->AsFloat()) == 0) continue;
            QString idIva;
            LeggiCodiceIvaFisso(QLatin1String(colonna), idIva, dateFromDayNumber(data));
            TParamAssegnaIdIvaClienteUE p;
            p.IdCliente = TestoCampo(ADsTestaDoc, QStringLiteral("IdCliente"));
            p.IdDestinazione = InteroCampo(ADsTestaDoc, QStringLiteral("IdDestinazione"));
            p.FlTipoRegimeOSS = ATipoRegimeOSS;
            p.DataDocumento = data;
            // The customer rule may replace the fixed code, so it runs before counting, to check
            // the code that would really apply.
            Regole().AssegnaIdIvaClientePrivatoUE(p, idIva);
            if (idIva.isEmpty()) continue;
            conta(idIva);
          }
        }
        if (minimo != massimo)
          throw XException(QStringLiteral("Incoerenza tipo regime OSS/IOSS sulle aliquote Iva presenti nel documento"));
        // At this point minimo equals massimo, so one comparison covers all the counted codes. A
        // negative ATipoRegimeOSS switches this test off, and types other than 1 and 6 skip it.
        if ((ATipoDocumento == 1 || ATipoDocumento == 6) && ATipoRegimeOSS >= 0 && minimo != ATipoRegimeOSS)
          throw XException(QStringLiteral(
              "Incoerenza tipo regime OSS/IOSS tra il documento e le aliquote Iva presenti nelle righe"));
      },
      &errore);
  if (!riuscito) {
    // The fallback text ensures that a false result does not come back with an empty message.
    AErrMsg = errore.isEmpty() ? QStringLiteral("Errore nel controllo delle aliquote Iva del documento") : errore;
    return false;
  }
  return true;
}
