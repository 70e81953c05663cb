#include "erp/stock/StockDocumentMovements.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QDate>
#include <QSqlQuery>

namespace {

QString Testo(TDataSet* ds, const char* nome) { return sqlrows::FieldText(ds, QString::fromLatin1(nome)); }
int Intero(TDataSet* ds, const char* nome) { return sqlrows::FieldInt(ds, QString::fromLatin1(nome)); }
DayNumber Giorno(TDataSet* ds, const char* nome) { return sqlrows::FieldDay(ds, QString::fromLatin1(nome)); }
long double Numero(TDataSet* ds, const char* nome) {
  TXField* f = ds ? ds->FindField(QString::fromLatin1(nome)) : nullptr;
  return f && !f->IsNull() ? f->AsFloat() : 0;
}

// Writes a field when the target has it.
void Scrivi(TDataSet* ds, const char* nome, const QVariant& valore) {
  TXField* f = ds->FindField(QString::fromLatin1(nome));
  if (!f) return;
  if (valore.isNull())
    f->Clear();
  else
    f->SetValue(valore);
}
void ScriviGiorno(TDataSet* ds, const char* nome, DayNumber giorno) {
  TXField* f = ds->FindField(QString::fromLatin1(nome));
  if (!f) return;
  if (giorno == 0)
    f->Clear();
  else
    f->SetAsDateTime(dateTimeFromDayNumber(giorno));
}
void ScriviValore(TDataSet* ds, const char* nome, long double v) {
  if (TXField* f = ds->FindField(QString::fromLatin1(nome))) f->SetAsFloat(v);
}

TDMIBMag& Magazzino() {
  if (!DMIBMag) throw XException(QStringLiteral("Modulo DMIBMag non disponibile"));
  return *DMIBMag;
}

int EsercizioDocumento(TDataSet* DsDocT) {
  const DayNumber data = Giorno(DsDocT, "DataDocumento");
  int esercizio = 0;
  if (!Magazzino().TrovaEsercizioDallaData(data, esercizio, false, false, false) || esercizio == 0) {
    QString testo;
    FormattaDataTipo(8, testo, data);
    throw XException(QStringLiteral("Esercizio di magazzino non trovato o non valido con la data del documento <%1>")
                         .arg(testo));
  }
  return esercizio;
}

QString RiferimentoDocumento(int TipoDoc, TDataSet* DsDocT) {
  const QString causale = Testo(DsDocT, "IdCausale");
  const int numero = Intero(DsDocT, "Numero");
  const QString rif = causale + QStringLiteral("-") + QString::number(numero);
  if (!DMIBbas) return rif;
  return DMIBbas->ImpostaRiferimentoDoc(TipoDoc, causale, Intero(DsDocT, "Anno"), Intero(DsDocT, "Serie"), numero, rif,
                                        true);
}

void Avviso(const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); }

QString TestoEccezione(const std::exception& e) {
  if (const auto* x = dynamic_cast<const XException*>(&e)) return x->Message();
  return QString::fromUtf8(e.what());
}

// The fields a movement head and its rows take from the document head.
void CopiaDatiTesta(int TipoDoc, TDataSet* DsDocT, TDataSet* mov, int esercizio, const QString& causale) {
  const DayNumber data = Giorno(DsDocT, "DataDocumento");
  const QDate giorno = dateFromDayNumber(data);
  Scrivi(mov, "Esercizio", esercizio);
  Scrivi(mov, "Protocollo", Intero(DsDocT, "ProtMagazzino"));
  Scrivi(mov, "IdCausale", causale);
  ScriviGiorno(mov, "DataMovimento", data);
  ScriviGiorno(mov, "DataCompetenza", data);
  Scrivi(mov, "AnnoCompetenza", giorno.year());
  Scrivi(mov, "MeseCompetenza", giorno.month());
  ScriviGiorno(mov, "DataDocumento", data);
  const bool fornitore = Testo(DsDocT, "IdClienteTp").isEmpty() && !Testo(DsDocT, "IdFornitore").isEmpty();
  Scrivi(mov, "IdContoTp", fornitore ? Testo(DsDocT, "IdFornitoreTp") : Testo(DsDocT, "IdClienteTp"));
  Scrivi(mov, "IdConto", fornitore ? Testo(DsDocT, "IdFornitore") : Testo(DsDocT, "IdCliente"));
  Scrivi(mov, "IdDestinazione", Intero(DsDocT, "IdDestinazione"));
  Scrivi(mov, "IdAgente1", Testo(DsDocT, "IdAgente1"));
  Scrivi(mov, "IdAgente2", Testo(DsDocT, "IdAgente2"));
  Scrivi(mov, "RifDocumento", RiferimentoDocumento(TipoDoc, DsDocT).left(60));
  Scrivi(mov, "IdDivisa", Testo(DsDocT, "IdDivisa"));
  ScriviValore(mov, "Cambio", Numero(DsDocT, "Cambio"));
  ScriviGiorno(mov, "DataCambio", Giorno(DsDocT, "DataCambio"));
  Scrivi(mov, "IdOperatore", Intero(DsDocT, "IdOperatore"));
}

}  // namespace

bool GeneraTestaMovMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT, TDataSet* DsMovMagT,
                             int Mag1, int Mag2) {
  try {
    if (TipoOp != 2) return true;
    if (Intero(DsDocT, "ProtMagazzino") == 0)
      throw XException(QStringLiteral("Protocollo di magazzino non specificato sulla testa del documento"));
    const int esercizio = EsercizioDocumento(DsDocT);
    if (!DsMovMagT->Active()) DsMovMagT->Open();
    DsMovMagT->Append();
    CopiaDatiTesta(TipoDoc, DsDocT, DsMovMagT, esercizio, IdCausMag);
    for (const char* s : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"})
      ScriviValore(DsMovMagT, s, Numero(DsDocT, s));
    ScriviValore(DsMovMagT, "ScontoPagamento", Numero(DsDocT, "ScontoPagamento"));
    Scrivi(DsMovMagT, "IdMagazzino1", Mag1);
    Scrivi(DsMovMagT, "IdMagazzino2", Mag2);
    Scrivi(DsMovMagT, "InternalTS", 1);
    DsMovMagT->Post();
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    if (DsMovMagT && (DsMovMagT->State() == dsInsert || DsMovMagT->State() == dsEdit)) DsMovMagT->Cancel();
    Avviso(TestoEccezione(e));
    return false;
  }
}

bool GeneraMovimentoMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, const QString& /*IdVoceMerce*/,
                              bool /*FlDettCosti*/, TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                              TDataSet* DsEsistMag, TDataSet* /*DsPartite*/, TDataSet* /*DsMovMagD*/,
                              TXQuery* /*QAppo*/, TDataSet* /*cdsMovMatricole*/) {
  try {
    if (TipoOp != 2) return true;
    if (IdCausMag.isEmpty()) throw XException(QStringLiteral("Causale di magazzino vuota"));
    if (!DMIBase) throw XException(QStringLiteral("Modulo DMIBase non disponibile"));
    TXlkTable* causali = DMIBase->lkCausMagaz;
    if (!causali->Locate(QStringLiteral("IdCausale"), IdCausMag))
      throw XException(QStringLiteral("Causale di magazzino <%1> non valida").arg(IdCausMag));
    const QString prodotto = Testo(DsDocR, "IdProdotto");
    TXlkTable* articoli = DMIBase->lkArticoli;
    if (prodotto.isEmpty() || !articoli->Locate(QStringLiteral("IdProdotto"), prodotto))
      throw XException(QStringLiteral("Prodotto %1 non esistente ").arg(prodotto));
    const QString umPrimaria = Testo(articoli, "IdUm1");
    const int esercizio = EsercizioDocumento(DsDocT);

    const bool ordinato = TipoDoc == 2 || TipoDoc == 4 || TipoDoc == 12;
    const long double quantitaDoc = Numero(DsDocR, ordinato ? "QuantitaOrd" : "Quantita");
    long double fattore = Numero(DsDocR, "FattConvProd");
    long double quantita = quantitaDoc;
    if (!Magazzino().ConvQuantitaProdotto(prodotto, Testo(DsDocR, "IdUm"), fattore, quantita, false))
      throw XException(QStringLiteral("Impossibile convertire quantità.\nCodice articolo: %1").arg(prodotto));
    if (ConfrontaValori(6, fattore, 0) == 0) fattore = 1;
    const long double valore = Numero(DsDocR, "ControvaloreNN");
    const long double prezzoMov = ConfrontaValori(6, quantita, 0) != 0 ? valore / quantita : 0;

    if (!DsMovMag->Active()) DsMovMag->Open();
    DsMovMag->Append();
    CopiaDatiTesta(TipoDoc, DsDocT, DsMovMag, esercizio, IdCausMag);
    Scrivi(DsMovMag, "SubNumOrdine", 0);
    Scrivi(DsMovMag, "NumOrdine", Intero(DsDocR, "NumOrdine"));
    const int magazzino = Intero(DsDocR, "IdMagazzino");
    const int arrivo = Intero(DsDocT, "IdMagArrivo");
    Scrivi(DsMovMag, "IdMagazzino1", magazzino);
    Scrivi(DsMovMag, "IdMagazzino2", arrivo != 0 ? arrivo : magazzino);
    Scrivi(DsMovMag, "IdProdotto", prodotto);
    Scrivi(DsMovMag, "IdUm", umPrimaria);
    ScriviValore(DsMovMag, "FattConvProd", fattore);
    ScriviValore(DsMovMag, "Quantita", quantita);
    ScriviValore(DsMovMag, "QuantitaDoc", quantitaDoc);
    Scrivi(DsMovMag, "IdUmDoc", Testo(DsDocR, "IdUm"));
    ScriviValore(DsMovMag, "Prezzo", Numero(DsDocR, "Prezzo"));
    for (const char* s : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"}) ScriviValore(DsMovMag, s, Numero(DsDocR, s));
    ScriviValore(DsMovMag, "PrezzoMov", ArrotondaValore(6, prezzoMov));
    ScriviValore(DsMovMag, "Valore", valore);
    Scrivi(DsMovMag, "Partita", Testo(DsDocR, "Partita"));
    Scrivi(DsMovMag, "IdImballo", Testo(DsDocR, "IdImballo").left(5));
    Scrivi(DsMovMag, "FlTipoDocum", TipoDoc);
    const char* chiaveTesta = TipoDoc == 0 ? "KBolleCliT" : TipoDoc == 1 ? "KFattCliT" : nullptr;
    const char* chiaveRigo = TipoDoc == 0 ? "KBolleCliR" : TipoDoc == 1 ? "KFattCliR" : nullptr;
    if (chiaveTesta) {
      Scrivi(DsMovMag, "KTestaDoc", Intero(DsDocT, chiaveTesta));
      Scrivi(DsMovMag, "KRigoDoc", Intero(DsDocR, chiaveRigo));
    }
    Scrivi(DsMovMag, "KLotto", 0);
    DsMovMag->Post();

    if (!Magazzino().AggiornaEsistenzeMagazzino(false, DsMovMag, causali, DsEsistMag, true))
      throw XException(QStringLiteral("Errore in aggiornamento esistenze!"));
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    if (DsMovMag && (DsMovMag->State() == dsInsert || DsMovMag->State() == dsEdit)) DsMovMag->Cancel();
    Avviso(TestoEccezione(e));
    return false;
  }
}

bool AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione) {
  try {
    TXDatabase& db = Magazzino().Database();
    if (!XZT4Config) throw XException(QStringLiteral("Configurazione non disponibile"));
    const bool clienti = XZT4Config->SBAS01()->FlGesImpegnatoC();
    const bool produzione = XZT4Config->SBAS01()->FlGesImpegnatoP();
    if (TipoDocumento != 2 || FlAzione != -1) {
      throw XException(QStringLiteral("Parametri non validi per la funzione AggiornaMovImpegno"));
    }
    // An order of a company that manages no commitments has none to realign.
    if (!clienti && !produzione) return true;
    if (clienti) {
      db.ExecSQL(QStringLiteral("DELETE FROM MovImpegno WHERE FlTipoDocum = 2 AND KTestaDoc = :k"),
                 {{QStringLiteral("k"), KTesta}});
      QSqlQuery righe = db.ExecSQL(
          QStringLiteral("SELECT R.KOrdiniCliR, R.IdProdotto, R.IdVariante, R.IdMagazzino, R.DataConsegna, "
                         "R.QuantitaOrd, R.QuantitaSpe, R.QuantitaAnn, R.QuantitaSal, R.FattConvProd, "
                         "R.DataDocumento FROM OrdiniCliRighe R "
                         // The head may not be stored yet: the rows carry its date.
                         "WHERE R.KOrdiniCliT = :k AND R.FlImpegnato = 1 AND R.IdProdotto <> ''"),
          {{QStringLiteral("k"), KTesta}});
      // Read whole before any other statement runs on the connection.
      std::vector<std::vector<QVariant>> lette;
      while (righe.next()) {
        std::vector<QVariant> r;
        for (int i = 0; i < 11; ++i) r.push_back(righe.value(i));
        lette.push_back(std::move(r));
      }
      righe.finish();
      std::vector<QVariantMap> nuove;
      for (const auto& riga : lette) {
        auto valore = [&](int i) { return riga[size_t(i)]; };
        long double aperta = sqlrows::AmountOf(valore(5)) - sqlrows::AmountOf(valore(6)) -
                             sqlrows::AmountOf(valore(7)) - sqlrows::AmountOf(valore(8));
        const long double fattore = sqlrows::AmountOf(valore(9));
        if (ConfrontaValori(6, fattore, 0) != 0) aperta *= fattore;
        if (ConfrontaValori(6, aperta, 0) <= 0) continue;
        const DayNumber data = sqlrows::DayOf(valore(10));
        int esercizio = 0;
        Magazzino().TrovaEsercizioDallaData(data, esercizio, false, false, false);
        nuove.push_back({{QStringLiteral("KRigo"), valore(0)},
                         {QStringLiteral("Prodotto"), valore(1)},
                         {QStringLiteral("Variante"), sqlrows::TextParam(sqlrows::TextOf(valore(2)))},
                         {QStringLiteral("Magazzino"), sqlrows::IntOf(valore(3))},
                         {QStringLiteral("Consegna"), sqlrows::MidnightOf(sqlrows::DayOf(valore(4)))},
                         {QStringLiteral("Data"), sqlrows::MidnightOf(data)},
                         {QStringLiteral("Esercizio"), esercizio},
                         {QStringLiteral("Qta"), sqlrows::DecimalText(ArrotondaValore(6, aperta))}});
      }
      for (QVariantMap v : nuove) {
        v.insert(QStringLiteral("Chiave"), db.GetContatore(QStringLiteral("MovImpegno")));
        v.insert(QStringLiteral("k"), KTesta);
        db.ExecSQL(QStringLiteral("INSERT INTO MovImpegno (KMovImpegno, FlTipoDocum, KTestaDoc, KRigoDoc, Esercizio, "
                                  "DataMovimento, DataConsegna, IdProdotto, IdVariante, IdMagazzino, ImpCli, OrdFor, "
                                  "ImpPrd, OrdPrd) VALUES (:Chiave, 2, :k, :KRigo, :Esercizio, :Data, :Consegna, "
                                  ":Prodotto, :Variante, :Magazzino, :Qta, 0, 0, 0)"),
                   v);
      }
    }
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    Avviso(QStringLiteral("Errore in aggiornamento movimenti impegno: ") + TestoEccezione(e));
    return false;
  }
}
