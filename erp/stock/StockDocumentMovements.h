#pragma once
// The stock side of a document being generated: the movement head of the
// document, the movement row of each stock-moving document row with its
// stock level, and the committed quantities of an order. Everything runs on
// the connection of the datasets given (or the stock module's), inside the
// caller's transaction; failures are shown as warnings and answer false.

#include <QString>

class TDataSet;
class TXQuery;

// Appends and posts the movement head (MovMagazzinoT) of a document head
// that already holds its stock protocol (ProtMagazzino): the stock year of
// the document date, the causal, the warehouses Mag1 and Mag2, the
// document's counterpart, agents, currency and discounts. TipoOp 2 inserts.
bool GeneraTestaMovMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT, TDataSet* DsMovMagT,
                             int Mag1, int Mag2);

// Appends and posts the movement row of one document row (TipoOp 2): the
// quantity in the article's primary unit, the document quantity and unit,
// the value in the accounting currency; then posts it on the stock level
// (EsistenzeArt) by the stock causal's rules. Lots, batches, serial numbers
// and cost details of the row are not written here.
bool GeneraMovimentoMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, const QString& IdVoceMerce,
                              bool FlDettCosti, TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                              TDataSet* DsEsistMag, TDataSet* DsPartite, TDataSet* DsMovMagD, TXQuery* QAppo,
                              TDataSet* cdsMovMatricole);

// Realigns the committed-quantity rows (MovImpegno) of a document. For a
// customer order (2) with customer commitments managed (SBAS 01
// FlGesImpegnatoC): one row per committed order row with its open quantity.
// An order without any kind of commitment managed has nothing to realign
// and answers true; another document type without a kind reports
// "Parametri non validi per la funzione AggiornaMovImpegno". Failures show
// "Errore in aggiornamento movimenti impegno: " and the reason.
bool AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione);
