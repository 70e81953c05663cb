#pragma once
// The fixed codes the database stores for documents: the document types
// (column FlTipoDocumento of the detail, serial-number, numbering, row-type and
// settings tables, and the rules' TipoDoc parameters) and the row classes
// (TipiRigoCfg.FlClasseRigo).
//
// Plain integers, not enumerations: every code is read from and bound to
// integer columns, passed on as an int and compared with numbers read from
// rows, so a name must stand wherever the number stood.
//
// Some columns and rules give their numbers a meaning of their own: an invoice
// header's FlTipoDoc (its kind of invoice), the document kinds of
// TipiDocumento and of the invoice causals, the production kinds of the
// commitments and of the serial numbers, the origins of a margin-scheme
// movement. Those are not document types and have no name here.
//
// The row types themselves (TipiRigo.TipoRigo) are not here: each company
// numbers them in its own table, and the rules find them through the row-type
// settings (erp/base/TipiRigoDoc.h), never by number.

namespace tipodoc {

// A settings row that holds for every document type (CfgRifDocs, IDMCliFor,
// CPConfigCausali, ...).
inline constexpr int kOgniTipo = -1;

// Sales.
inline constexpr int kBollaCliente = 0;  // delivery note (BolleCliTeste)
inline constexpr int kFatturaCliente = 1;
inline constexpr int kOrdineCliente = 2;
inline constexpr int kPackingList = 3;
inline constexpr int kOffertaCliente = 4;
inline constexpr int kPrevisioneProduzione = 5;   // production estimate (PrevProduzTeste)
inline constexpr int kComponentiPrevisione = 98;  // its components (KPrevD)
inline constexpr int kVenditaDettaglio = 6;       // retail sale (VenditeDettT)

// Purchases.
inline constexpr int kBollaFornitore = 10;
inline constexpr int kFatturaFornitore = 11;
inline constexpr int kOrdineFornitore = 12;
inline constexpr int kAutofattura = 13;
inline constexpr int kOffertaFornitore = 14;   // quotation request to a supplier
inline constexpr int kRichiestaAcquisto = 15;  // purchase request (RDATeste)
inline constexpr int kPrelievo = 16;           // withdrawal (pick) list (LPRPrelieviT)

// Subcontracting.
inline constexpr int kBollaContoLavoro = 20;
inline constexpr int kFatturaContoLavoro = 21;
inline constexpr int kOrdineContoLavoro = 22;
inline constexpr int kRientroContoLavoro = 23;            // return from a subcontractor (row KMovRieD)
inline constexpr int kComponentiRientroContoLavoro = 96;  // components of a return (KMovRieDC)
inline constexpr int kComponentiOrdineContoLavoro = 97;   // detail rows of a subcontract order (KOrdTD)

// Stock.
inline constexpr int kMovimentoMagazzino = 99;              // MovMagazzino (KMovMag)
inline constexpr int kMovimentoMagazzinoContoLavoro = 199;  // phase movement (CLVMovMagazzino, KMagTR)

inline constexpr int kParcella = 101;  // professional fee note (PAParcelleTeste)

// Work tables of proposals being generated, and price look-ups.
inline constexpr int kOrdineFornitoreDaClienti = 112;    // supplier orders proposed from customer orders
inline constexpr int kOffertaFornitoreDaGenerare = 114;  // supplier quotation requests being generated
inline constexpr int kOreLavorate = 1000;                // worked hours charged to an account (prices only)

// Documents of the agents' devices (FVTMPDocumentiT).
inline constexpr int kCaricoFiscale = 401;
inline constexpr int kCaricoIntegrativo = 402;
inline constexpr int kRicaricoParziale = 403;
inline constexpr int kResoParziale = 404;
inline constexpr int kResoGlobale = 405;
inline constexpr int kInventario = 406;
inline constexpr int kRichiestaReintegro = 410;

}  // namespace tipodoc

namespace classerigo {

// TipiRigoCfg.FlClasseRigo.
inline constexpr int kNormale = 0;            // an ordinary row
inline constexpr int kOmaggio = 1;            // a gift outside the taxable amount
inline constexpr int kDescrittivo = 2;        // text only: no amounts, no stock
inline constexpr int kFuoriTotali = 3;        // an ordinary row outside the goods total
inline constexpr int kOmaggioImponibile = 4;  // a taxable gift (VAT code IdIvaOmaggioImp)
inline constexpr int kOmaggioConRivalsa = 5;  // a taxable gift, VAT recharged (IdIvaOmaggioImpIva)

}  // namespace classerigo
