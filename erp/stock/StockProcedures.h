#pragma once
// The company procedures of the stock rules, one contract on the three
// backends: T-SQL (sql/sqlserver/stock.sql), PL/pgSQL
// (sql/postgresql/stock.sql) and the C++ procedures of SQLite connections
// registered here. Each answers one row. Empty texts mean "no filter";
// numbers come as whole numbers, dates as stored date texts (a date on or
// before 1 January 1900 means none).
//
// spGetProgressiviProdotti( TipoCalcolo, IdProdotto, IdVariante,
//   IdUbicazione, IdLotto, IdFase, IdMagazzino, IdDimensioneD, Esercizio,
//   FlImpOrd ) answers Esistenza, ImpCli, OrdFor, ImpPrd, OrdPrd,
//   Prenotato, PrenotatoOrd of the product in the stock year Esercizio and
//   the warehouse IdMagazzino (0: every warehouse):
//     Esistenza, by TipoCalcolo: 0 the stock levels (EsistenzeArt) of the
//       product; 1 the batch balances (LottiSaldi) of the product, narrowed
//       by variant (column Variante), location (Gruppo), batch and detail
//       dimension; 2 the phase stock (CLVEsistenzeArtFase), narrowed by
//       variant, location, batch and phase; any other 0;
//     ImpCli, OrdFor, ImpPrd, OrdPrd: only when FlImpOrd is 1, the sums of
//       the commitments (MovImpegno) of the product in the warehouse, of any
//       year; with TipoCalcolo 1 or 2 narrowed as the stock is; else 0;
//     Prenotato, PrenotatoOrd: 0 (no reservations are kept).
// spGetProgressiviProdottiUP( IdUnitaprod, FlTipoArt, TipoCalcolo,
//   IdProdotto, IdVariante, IdUbicazione, IdLotto, IdFase, IdDimensioneD,
//   Esercizio, FlImpOrd ) answers the same over the warehouses of the
//   production unit (PRDUnitaProd): FlTipoArt 0 the finished goods'
//   (IdMagazzinoPF), 1 the semi-finished goods' (IdMagazzinoSL), 2 the raw
//   materials' (IdMagazzinoMP), any other value all three; an unknown unit
//   has no warehouse and answers zeros.
// spCalcoloPrezzoCarico( IdStabilimento, IdMagazzino, IdProdotto,
//   IdVariante, IdLotto, IdFase, DataTest, DataSistema, TipoPrezzo,
//   Esercizio, FlValoriPrec, FlEuro, FlRicMagazzino, IdDimensioneD,
//   IdProgetto ) answers Prezzo, DataPrezzo, TipoPrezzo (as asked) from the
//   stock levels of the product in the warehouse (0: every warehouse);
//   Esercizio 0 is the stock year holding DataTest (else DataSistema):
//     TipoPrezzo 1, the average cost of the year: the loaded value
//       (AcquistiVal + CaricoLavVal + RIValore) over the loaded quantity
//       (AcquistiQta + CaricoLavQta + AcquistiNonV + CaricoLavNonV +
//       RIQuantita); the opening-stock terms are left out when the first
//       opening-stock causal (FlRIQuantita not 0, by code) also counts as a
//       purchase or production load. A year whose quantity is 0 gives, with
//       FlValoriPrec 1, the latest earlier year whose quantity is not 0,
//       else 0. DataPrezzo is DataSistema;
//     TipoPrezzo 2, the last load price: PrezzoUltCar and DataUltCarico of
//       the row with the latest DataUltCarico not after DataTest (no
//       bound without one) and PrezzoUltCar not 0, in the year or, with
//       FlValoriPrec 1, an earlier one; 0 and no date when none;
//     any other kind: 0 and no date.
//   A batch given (the caller passes one only when SLOT 01 FlGesCMULot keeps
//   the average cost per batch) is priced from its own balances (LottiSaldi
//   of the product and batch, of the variant when one is given): kind 1
//   (ProgrCaricoVal + RIValore) over (QtaCarico + RIQta), the opening terms
//   left out as above; kind 2 PrezzoUltCarico and DataUltCarico, the same
//   rules of year and date.
//   Plant, phase, dimension, project, FlEuro and FlRicMagazzino are accepted
//   and not used (nor the variant without a batch): the stock levels keep
//   none of them and every amount is in euro.
// spAggiornaMovImpegniIC / ...OF / ...IPP / ...OPP( TipoDoc, KTesta )
//   rewrite one document's commitment rows (MovImpegno, FlTipoDocum =
//   TipoDoc, KTestaDoc = KTesta) of their own column: ImpegnatoCli,
//   OrdinatoFor, ImpegnatoPrd, OrdinatoPrd. The document's rows with that column not 0 are deleted;
//   then IC for a customer order (type 2, OrdiniCliRighe, the rows with
//   FlImpegnato 1) and OF for a supplier order (type 12, OrdiniForRighe)
//   write one row per order row with a product still to deliver (a row
//   with detail lines in DettQtaDoc one row per line still to deliver, with
//   the line's variant, location, batch and dimension and its residual
//   Quantita - QuantitaSpe - QuantitaAnn - QuantitaSal): the
//   residual QuantitaOrd - QuantitaSpe - QuantitaAnn - QuantitaSal times
//   FattConvProd (1 when 0), rounded to 6 decimals, the row's warehouse
//   (else the header's), delivery date (else the header's), variant and
//   batch, KRigoDoc the order row, DataMovimento the document date (a
//   customer order row's own, else the header's; the header may not be
//   stored yet), Esercizio the stock year holding that date (else the
//   header's Anno, else 0). For a subcontractor order (type 22) OPP
//   writes the worked products still to come back the same way
//   (CLVOrdiniRighe) as OrdinatoPrd, and IPP the components still to send
//   (CLVOrdiniDet: Quantita - QuantitaEva - QuantitaSal, or per detail line
//   of kind 97 Quantita - QuantitaSpe - QuantitaSal) as ImpegnatoPrd, with
//   KRigoDoc the order row and KDettaglio the order detail. For a
//   production order (KTesta) IPP of kind 33 writes the components still to
//   use (Quantita - QuantitaUti - QuantitaSal) of its work orders in states
//   0 to 3, KRigoDoc the work order and KDettaglio the component, on the
//   unload warehouse once the work order is launched, else the commitment
//   warehouse; OPP of kind 31 the product still to deposit of an order in
//   states 0 to 3 on the unit's finished-products warehouse, of kind 32 the
//   semi-finished products of the phases before the last on its
//   semi-finished warehouse. IPP and OPP of other kinds write nothing. A
//   second call leaves the same rows. Each
//   answers one row (Esito 0). KMovImpegno is numbered by the database.
// spLeggiPrezzoTerzista( IdFornitore, IdProdotto, IdVariante, IdFase,
//   IdDivisa, IdDivisaGes, DataLis, FlQuantita, Quantita ) answers the
//   subcontractor's price-list row (CLVListini) of the product, variant and
//   phase valid on DataLis: in IdDivisa when there is one, else in the
//   accounting currency IdDivisaGes; with FlQuantita 1 the highest quantity
//   break not above Quantita, else the lowest break. Columns IdDivisa,
//   Prezzo (Costo), PrezzoForf (CostoForfait), IdUm, IdUm2, PrezzoUM2, IdUm3,
//   PrezzoUM3, Sconto1 to Sconto5, TipoListino (2 when the row has a flat
//   price, else 1), Quantita; no row when none is valid.

#include <QString>

#include "framework/data/XDatabaseTypes.h"

#include <QStringList>

class TXDatabase;

// Registers the procedures above on SQLite connections (once).
void RegistraProcedureMagazzino();

// The parameter names of each procedure, in order.
const QStringList& ParametriGetProgressiviProdotti();
const QStringList& ParametriGetProgressiviProdottiUP();
const QStringList& ParametriCalcoloPrezzoCarico();
const QStringList& ParametriLeggiPrezzoTerzista();
// The one query of spLeggiPrezzoTerzista, ordered best row first (bound
// names as the parameters; PostgreSQL's function runs the same text).
QString TestoLeggiPrezzoTerzista();

// The company upgrade step of the commitments: the columns of MovImpegno
// still under their old names (ImpCli, OrdFor, ImpPrd, OrdPrd) renamed to
// ImpegnatoCli, OrdinatoFor, ImpegnatoPrd, OrdinatoPrd, their amounts kept;
// nothing to do once renamed. Registered with the company upgrade.
QStringList IstruzioniRinominaImpegni(TTipoDataBase kind, const QStringList& colonnePresenti);
void AggiornaColonneImpegni(TXDatabase& db);

// The company upgrade step of the automatic details: the columns of lots,
// locations, return movements and production requests they read, added
// where an older company lacks them, and the views vCollocazioniMag (with
// the location priority) and vPRDODPLottiPF made again from the views
// script. Nothing to do on a company that has them. Not a registered step:
// the company upgrade derives the same from the dictionary and the views
// script.
void AggiornaSchemaDettagliAuto(TXDatabase& db);
