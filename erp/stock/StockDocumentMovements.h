#pragma once
// The stock side of a document: the movement head of the document, the
// movement rows of each stock-moving document row with every ledger they
// post to, and the committed quantities of an order. Everything runs on
// the connection of the datasets given (or the stock module's), inside the
// caller's transaction; failures are shown as warnings and answer false.

#include <QString>

class TDataSet;
class TXQuery;

// The three operations below run those of the program's stock module
// (DMIBMag, defined in StockDocumentMovements.cpp), so that a registered
// subclass takes their place; without the module they answer false after
// the warning "Errore in generazione magazzino: Modulo DMIBMag non
// disponibile".
//
// The movement head (MovMagazzinoT) of a document head that holds its stock
// protocol (ProtMagazzino), keyed by the stock year of the document date and
// that protocol. TipoOp 1 updates it (inserted when missing), 2 inserts it
// without a look-up (any other value too), 3 deletes it: rows of other
// documents still on it are reversed (batch balances, stock levels, parcels,
// project stock) and deleted with their details, and a notice that waits
// for the key X says so. Nothing is done when the company keeps no stock.
bool GeneraTestaMovMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT, TDataSet* DsMovMagT,
                             int Mag1, int Mag2);

// Appends to DsMovMagT a head whose columns are those of the current
// movement row of DsMovMag that both have; failures are shown as information.
bool GeneraTestaMovMagazzinoDaRigo(TDataSet* DsMovMag, TDataSet* DsMovMagT);

// The movement rows (MovMagazzino) of one document row of type 0, 1, 6, 10,
// 11 or 13: TipoOp 2 writes them, 1 first reverses and rewrites the earlier
// version, 3 reverses and deletes it. The main row (SubNumOrdine 0) carries
// the effective stock causal (CausaliMagScar may replace IdCausMag by row
// type); a transfer or a causal with a counterpart adds the mirrored row
// (SubNumOrdine 1) with the counterpart and the warehouses swapped. Each row
// written is posted on the stock levels, parcels, project stock, cost details
// (MovMagazzinoD, with FlDettCosti) and detail quantities (DettQtaDoc of
// kind 99, read from the document row's stored ones) with their batch
// balances; each row reversed takes all of that back. A return row (return
// row type, negative quantity) comes back into stock whatever the causal's
// sign. With serial management on, the serial details of the document row
// (cdsMovMatricole, else read from the database) follow each row written
// (the whole row, or each detail quantity) and go with each row reversed.
// The levels are posted in the database; DsEsistMag is not left on the
// posted row (it stands on it only where the posting needed the row: an
// average-cost causal, the last loads after a reversal).
bool GeneraMovimentoMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, const QString& IdVoceMerce,
                              bool FlDettCosti, TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                              TDataSet* DsEsistMag, TDataSet* DsPartite, TDataSet* DsMovMagD, TXQuery* QAppo,
                              TDataSet* cdsMovMatricole);

// Realigns the committed-quantity rows (MovImpegno) of a document: the
// stock module's TDMIBMag::AggiornaMovImpegno (the one implementation, on
// the commitment procedures), or false with the text shown when the module
// is missing.
bool AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione);
