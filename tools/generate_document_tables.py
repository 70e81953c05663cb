#!/usr/bin/env python3
"""Writes the data-dictionary descriptors of the document tables: header,
rows and totals of each of the fourteen document types.

  generate_document_tables.py --dictionary DIR
      writes DIR/<table>.deft for the 42 tables
  generate_document_tables.py --check-dictionary DIR
      fails when a descriptor in DIR differs from what would be written

The types of one family (customer side, supplier side) share most columns,
so each family keeps one column list here and a type adds only its own
columns. Amounts, prices, quantities, percentages and rates are exact
decimals with 6 decimals.
"""

import argparse
import os
import sys

# Column kinds: data type, length, decimals of the descriptor line.
KINDS = {
    "int": (2, 0, 0),
    "small": (1, 0, 0),
    "amount": (5, 18, 6),
    "date": (6, 0, 0),
    "memo": (7, 0, 0),
}


def text(length):
    return (0, length, 0)


def column(name, kind, label):
    return (name, KINDS[kind] if isinstance(kind, str) else kind, label)


def numbered(prefix, first, last, kind, label, width=1):
    return [column(f"{prefix}{i:0{width}d}", kind, f"{label} {i}") for i in range(first, last + 1)]


# The document types: code, table prefix (header, rows, totals), header key,
# row key, side ("C" customer, "F" supplier), description.
TYPES = [
    (0, ("BolleCliTeste", "BolleCliRighe", "BolleCliTot"), "KBolleCliT", "KBolleCliR", "C", "customer delivery notes"),
    (1, ("FattureCliTeste", "FattureCliRighe", "FattureCliTot"), "KFattCliT", "KFattCliR", "C", "customer invoices"),
    (2, ("OrdiniCliTeste", "OrdiniCliRighe", "OrdiniCliTot"), "KOrdiniCliT", "KOrdiniCliR", "C", "customer orders"),
    (4, ("OfferteCliTeste", "OfferteCliRighe", "OfferteCliTot"), "KOfferteCliT", "KOfferteCliR", "C", "customer offers"),
    (6, ("VenditeDettT", "VenditeDettR", "VenditeDettTot"), "KVenditaDettT", "KVenditaDettR", "C", "retail sales"),
    (10, ("BolleForTeste", "BolleForRighe", "BolleForTot"), "KBolleForT", "KBolleForR", "F", "supplier delivery notes"),
    (11, ("FattureForTeste", "FattureForRighe", "FattureForTot"), "KFattForT", "KFattForR", "F", "supplier invoices"),
    (12, ("OrdiniForTeste", "OrdiniForRighe", "OrdiniForTot"), "KOrdiniForT", "KOrdiniForR", "F", "supplier orders"),
    (13, ("FattureAutTeste", "FattureAutRighe", "FattureAutTot"), "KFattAutT", "KFattAutR", "F", "self-invoices"),
    (14, ("OfferteForTeste", "OfferteForRighe", "OfferteForTot"), "KOfferteForT", "KOfferteForR", "F",
     "supplier quotation requests"),
    (20, ("CLVBolleTeste", "CLVBolleRighe", "CLVBolleTot"), "KBolleTT", "KBolleTR", "F", "subcontracting delivery notes"),
    (21, ("CLVFattureTeste", "CLVFattureRighe", "CLVFattureTot"), "KFattureTT", "KFattureTR", "F", "subcontracting invoices"),
    (22, ("CLVOrdiniTeste", "CLVOrdiniRighe", "CLVOrdiniTot"), "KOrdTT", "KOrdTR", "F", "subcontracting orders"),
    (101, ("PAParcelleTeste", "PAParcelleRighe", "PAParcelleTot"), "KParcellaT", "KParcellaR", "C", "fee notes"),
]

# ------------------------------------------------------------------ headers

HEAD_COMMON = [
    column("Anno", "small", "Anno"),
    column("Serie", "small", "Serie"),
    column("Numero", "int", "Numero"),
    column("IdCausale", text(4), "Causale"),
    column("DataDocumento", "date", "Data documento"),
    column("NumDocEsterno", text(20), "Numero documento esterno"),
    column("DataDocEsterno", "date", "Data documento esterno"),
    column("IdClienteFatt", text(8), "Conto fatturazione"),
    column("IdDestinazione", "int", "Destinazione"),
    column("IdDestinazioneAmm", "int", "Destinazione amministrativa"),
    column("FlTipoDest", "small", "Tipo destinazione"),
    column("IdConto", text(8), "Contropartita"),
    column("IdEsenzione", text(4), "Esenzione"),
    column("KLettera", "int", "Lettera di intento"),
    column("IdLingua", "small", "Lingua"),
    column("IdDivisa", text(5), "Divisa"),
    column("Cambio", "amount", "Cambio"),
    column("DataCambio", "date", "Data cambio"),
    column("IdPagamento", text(10), "Pagamento"),
    column("DataPagamento", "date", "Data decorrenza pagamento"),
    column("IdBanca", text(10), "Banca"),
    column("IdAgenzia", text(10), "Agenzia"),
    column("IdEsclusione", text(10), "Esclusione"),
    column("IdListino", text(10), "Listino"),
    column("IdZona", text(10), "Zona"),
    column("Referente", text(40), "Referente"),
    column("IdOperatore", "int", "Operatore"),
    column("IdMagazzino", "int", "Magazzino"),
    column("IdTipoTrasporto", text(4), "Tipo trasporto"),
    column("IdSpedizione1", text(8), "Spedizioniere 1"),
    column("IdSpedizione2", text(8), "Spedizioniere 2"),
    column("IdPorto", text(4), "Porto"),
    column("DataTrasporto", "date", "Data trasporto"),
    column("OraTrasporto", "date", "Ora trasporto"),
    column("NumeroColli", "int", "Numero colli"),
    column("PesoLordo", "amount", "Peso lordo"),
    column("PesoNetto", "amount", "Peso netto"),
    column("TotaleVolume", "amount", "Volume"),
    *numbered("Sconto", 1, 5, "amount", "Sconto"),
    column("ScontoPagamento", "amount", "Sconto pagamento"),
    column("SpeseTrasporto", "amount", "Spese di trasporto"),
    column("SpeseImballo", "amount", "Spese di imballo"),
    column("SpeseVarie", "amount", "Spese varie"),
    column("SpeseArt15", "amount", "Spese escluse art. 15"),
    column("SpeseIncasso", "amount", "Spese di incasso"),
    column("Acconto", "amount", "Acconto"),
    column("Abbuono", "amount", "Abbuono"),
    column("FlSpeseIncasso", "small", "Addebito spese di incasso"),
    column("FlSpeseBolli", "small", "Addebito bolli"),
    column("FlSpeseBolliEse", "small", "Addebito bolli su esenti"),
    column("FlScadVariate", "small", "Scadenze variate"),
    column("TotaleManodopera", "amount", "Totale manodopera"),
    column("DataInizioComp", "date", "Inizio competenza"),
    column("DataFineComp", "date", "Fine competenza"),
    column("Note", "memo", "Note"),
    column("NoteVarie", "memo", "Note varie"),
    # The summary the totals engine writes back.
    column("TotMerceLordo", "amount", "Totale merce lordo"),
    column("TotMerceNetto1", "amount", "Totale merce netto sconto 1"),
    column("TotMerceNetto2", "amount", "Totale merce netto sconto 2"),
    column("TotMerceNettoSC3", "amount", "Totale merce netto sconto 3"),
    column("TotMerceNettoSC4", "amount", "Totale merce netto sconto 4"),
    column("TotMerceNettoSC5", "amount", "Totale merce netto sconto 5"),
    column("TotMerceNetto3", "amount", "Totale merce netto"),
    column("TotSconto", "amount", "Totale sconti"),
    column("TotProdotti", "amount", "Totale prodotti"),
    column("TotRicavi", "amount", "Totale ricavi"),
    column("TotRigheRAE", "amount", "Totale righe senza sconti di testa"),
    column("TotImponibile", "amount", "Totale imponibile"),
    column("TotIva", "amount", "Totale IVA"),
    column("TotDocumento", "amount", "Totale documento"),
    column("CvlImponibile", "amount", "Controvalore imponibile"),
    column("CVLIva", "amount", "Controvalore IVA"),
    column("CvlDocumento", "amount", "Controvalore documento"),
    column("CVLSpeseTrasporto", "amount", "Controvalore spese di trasporto"),
    column("CVLSpeseImballo", "amount", "Controvalore spese di imballo"),
    column("CVLSpeseVarie", "amount", "Controvalore spese varie"),
    column("SpeseEsenti", "amount", "Spese esenti"),
    column("CVLSpeseEsenti", "amount", "Controvalore spese esenti"),
    *numbered("IdIva", 1, 10, text(4), "Codice IVA", 2),
    *numbered("Imponibile", 1, 10, "amount", "Imponibile", 2),
    *numbered("Iva", 1, 10, "amount", "IVA", 2),
    column("Scadenzario", "memo", "Scadenzario"),
]

HEAD_CUSTOMER = [
    column("IdClienteTp", text(2), "Tipo conto"),
    column("IdCliente", text(8), "Conto"),
    column("IdAgente1", text(8), "Agente 1"),
    column("Provvigione1", "amount", "Provvigione 1"),
    column("IdAgente2", text(8), "Agente 2"),
    column("Provvigione2", "amount", "Provvigione 2"),
    column("IdZonaConsegna", text(10), "Zona di consegna"),
    column("IdContoBonifici", text(10), "Conto bonifici"),
    column("Marca1", text(20), "Marca 1"),
    column("Marca2", text(20), "Marca 2"),
    column("MarcheEstese", "memo", "Marche"),
    column("FlTipoRegimeOSS", "small", "Regime OSS"),
]

HEAD_SUPPLIER = [
    column("IdFornitoreTp", text(2), "Tipo conto"),
    column("IdFornitore", text(8), "Conto"),
]

INVOICED = [column("FlGenFattura", "small", "Fatturato"), column("KMovMag", "int", "Movimento di magazzino")]
FULFILLED = [column("FlStato", "small", "Stato"), column("DataConsegna", "date", "Data consegna")]
POSTED = [column("FlContab", "small", "Contabilizzata"),
          # The accounting row that posted the document.
          column("KMovConDoc", "int", "Movimento contabile"),
          column("AnnoCompIVA", "small", "Anno competenza IVA"),
          column("MeseCompIVA", "small", "Mese competenza IVA")]
# What the posting of a purchase document clears or links: its VAT and
# open-item numbers, the grouping of its items, the advance and rounding rows.
PURCHASE_POSTED = [column("NRegistrazione", "int", "Protocollo Iva"),
                   column("NRegistrazioneCEE", "int", "Protocollo Iva CEE"),
                   column("ProtocolloPart", "int", "Protocollo partita"),
                   column("KEffetto", "int", "Raggruppamento partite"),
                   column("RifEffetti", text(40), "Riferimento effetti"),
                   column("KMovconAcconto", "int", "Movimento acconto"),
                   column("KMovconAbbuono", "int", "Movimento abbuono")]
WITHHOLDING = [column("TotRA", "amount", "Totale ritenuta"),
               column("NettoPagare", "amount", "Netto a pagare"),
               column("Bollo", "amount", "Bollo")]

# The stock protocol of the movement of the documents whose causal may move stock.
STOCKED = [column("ProtMagazzino", "int", "Protocollo di magazzino")]

# An order's advances taken over by a delivery note or an invoice; every product row reserved.
HEAD_ORDER_FULFILLED = [column("FlPrenotato", "small", "Prenotato"),
                        column("KBolleCliT", "int", "Bolla acconti"),
                        column("KFattCliT", "int", "Fattura acconti")]
# Whether the advance and the allowance collected on a head count as settled:
# posted, or each settled without a posting.
SETTLED_COLLECTIONS = [column("FlNoContabAcconto", "small", "Acconto non contabilizzato"),
                       column("FlNoContabAbbuono", "small", "Abbuono non contabilizzato")]
# The vehicle and driver of a delivery.
VEHICLE = [column("NAMNominativo", text(60), "Nominativo autista"), column("NAMTarga", text(20), "Targa automezzo")]
# The courier's tariff and the cash-on-delivery number of a shipped document.
COURIER = [column("IdTariffa", text(10), "Tariffa corriere"), column("NumContrassegno", text(20), "Numero contrassegno")]

HEAD_EXTRA = {
    0: [*INVOICED, *STOCKED, column("FlStato", "small", "Stato"), *VEHICLE, *COURIER,
        column("FlContoLavoro", "small", "Conto lavoro (1 uscita, 2 ingresso)")],
    1: [*STOCKED, *VEHICLE, column("FlTipoDoc", "small", "Tipo documento"),
        column("FlProforma", "small", "Proforma"),
        column("KFattPFDef", "int", "Fattura definitiva"),
        column("FlDurata", "small", "Durata"),
        column("FlTipoRDA", "small", "Tipo ritenuta"),
        # A credit note's invoice: its withholding follows the invoice's bases.
        column("KFatturaRif", "int", "Fattura di riferimento"),
        column("ValoreContributo", "amount", "Contributo"),
        column("FlNoContabContributo", "small", "Contributo non contabilizzato"),
        column("KMovMag", "int", "Movimento di magazzino"),
        column("DataAcconto", "date", "Data acconto"),
        *POSTED, *WITHHOLDING],
    2: [*FULFILLED, *HEAD_ORDER_FULFILLED, column("FlContoLavoro", "small", "Ordine di conto lavoro"),
        column("FlContab", "small", "Incasso contabilizzato"), *SETTLED_COLLECTIONS],
    4: [*FULFILLED, column("DataValidita", "date", "Data validità"),
        # Accepted when it first becomes partly fulfilled: by whom and on which working date.
        column("FlAccettazione", "small", "Accettata"), column("DataAccettazione", "date", "Data accettazione"),
        column("IdOpeAccettazione", "int", "Operatore accettazione")],
    6: [column("IdAgenteAddetto", text(8), "Addetto"),
        column("ProvvigioneAddetto", "amount", "Provvigione addetto"),
        column("ValoreVoucher", "amount", "Voucher"),
        column("Arrotondamento", "amount", "Arrotondamento"),
        column("ScontoAPagare", "amount", "Sconto a pagare"),
        column("FlContab", "small", "Contabilizzata"), *STOCKED,
        # The documents a retail sale generated.
        column("FlGenDDT", "small", "Ddt generato"), column("KDDTRif", "int", "Ddt generato"),
        column("FlGenFTV", "small", "Fattura generata"), column("KFTVRif", "int", "Fattura generata"),
        column("FlGenRicevuta", "small", "Ricevuta generata"), column("KRicevutaRif", "int", "Ricevuta generata"),
        column("FlGenFattura", "small", "Fattura differita generata"),
        column("KFatturaRif", "int", "Fattura differita generata"),
        # The cash desk's receipt and closure, the change given, the loyalty
        # card's bonuses and the kind of collection.
        column("NumeroScontrino", "int", "Numero scontrino"), column("NumeroChiusura", "int", "Numero chiusura"),
        column("IdCassa", "int", "Cassa"), column("Resto", "amount", "Resto"),
        column("IncBonusP", "amount", "Punti maturati"), column("IncBonusV", "amount", "Valore maturato"),
        column("FlTipoIncasso", "small", "Tipo incasso"),
        # The first row of the accounting movement that posted the sale.
        column("KMovconDoc", "int", "Rigo contabile")],
    10: [*INVOICED, *STOCKED],
    11: [*POSTED, *PURCHASE_POSTED, column("KFatturaRif", "int", "Fattura di riferimento"),
         column("KMovMag", "int", "Movimento di magazzino"), *STOCKED],
    12: FULFILLED,
    13: [*POSTED, *PURCHASE_POSTED, column("KFatturaRif", "int", "Fattura di riferimento"), *STOCKED,
         # The withholding of a self-invoice of a payee.
         column("ImpSoggetto", "amount", "Imponibile soggetto"),
         column("NonSoggetto", "amount", "Non soggetto"),
         column("ImportoRda", "amount", "Ritenuta d'acconto"),
         column("CompensoInps", "amount", "Compenso Inps"),
         column("ImportoInpsC", "amount", "Inps a carico collaboratore"),
         column("NettoDaPagare", "amount", "Netto da pagare")],
    14: [column("DataConsegna", "date", "Data consegna")],
    20: INVOICED,
    21: [*POSTED, *PURCHASE_POSTED, column("KFatturaRif", "int", "Fattura di riferimento"),
         # The purchase invoice a subcontracting invoice was turned into.
         column("KRifFattAcq", "int", "Fattura di acquisto collegata")],
    22: FULFILLED,
    101: [column("FlTipoDoc", "small", "Tipo documento"), column("FlContab", "small", "Contabilizzata"),
          *WITHHOLDING, *STOCKED],
}

# --------------------------------------------------------------------- rows

ROW_COMMON = [
    column("NumOrdine", "int", "Ordinamento"),
    column("TipoRigo", "int", "Tipo rigo"),
    column("IdProdotto", text(30), "Prodotto"),
    column("IdVariante", text(20), "Variante"),
    column("DsCodProdotto", text(30), "Codice prodotto"),
    column("Descrizione", text(250), "Descrizione"),
    column("IdUm", text(5), "Unità di misura"),
    column("FattConvProd", "amount", "Fattore di conversione"),
    column("Quantita", "amount", "Quantità"),
    column("QuantitaSaldo", "amount", "Quantità a saldo"),
    column("Prezzo", "amount", "Prezzo"),
    *numbered("Sconto", 1, 5, "amount", "Sconto"),
    column("FlPrezzoForf", "small", "Prezzo forfettario"),
    column("ImportoLordo", "amount", "Importo lordo"),
    column("ImportoNetto", "amount", "Importo netto"),
    column("ImportoNN", "amount", "Importo netto sconti di testa"),
    column("ControvaloreL", "amount", "Controvalore lordo"),
    column("ControvaloreN", "amount", "Controvalore netto"),
    column("ControvaloreNN", "amount", "Controvalore netto sconti di testa"),
    column("IdIva", text(4), "Codice IVA"),
    column("IdListino", text(10), "Listino"),
    column("IdConto", text(8), "Conto ricavo/costo"),
    column("IdContoCCR", text(8), "Centro di costo/ricavo"),
    column("IdVoceCR", text(8), "Voce di costo/ricavo"),
    column("IdCommessa", text(10), "Commessa"),
    column("IdContoRicavoTp", text(2), "Tipo conto ricavo"),
    column("IdContoRicavo", text(8), "Conto ricavo"),
    column("IdTipoRicavo", text(8), "Tipo ricavo"),
    column("IdContoCostoTp", text(2), "Tipo conto costo"),
    column("IdContoCosto", text(8), "Conto costo"),
    column("IdTipoCosto", text(8), "Tipo costo"),
    column("IdMagazzino", "int", "Magazzino"),
    column("IdLotto", text(20), "Lotto"),
    column("DataConsegna", "date", "Data consegna"),
    column("DataInizioComp", "date", "Inizio competenza"),
    column("DataFineComp", "date", "Fine competenza"),
    column("FlTipoCostituzione", "small", "Tipo costituzione RAEE"),
    column("IdImballo", text(10), "Imballo"),
    column("NumeroImballi", "int", "Numero imballi"),
    column("QtaImballo", "amount", "Quantità per imballo"),
    column("PesoLordo", "amount", "Peso lordo"),
    column("PesoNetto", "amount", "Peso netto"),
    column("Volume", "amount", "Volume"),
    column("UmVolume", text(5), "Unità di misura volume"),
    column("KOrdineR", "int", "Rigo ordine"),
    column("Note", "memo", "Note"),
]

# The measures of a product sold by measure and the weight its formula gives
# (NrPezzi pieces of the row).
ROW_MEASURES = [
    column("IdFormula", text(10), "Formula del peso"),
    column("FlUmPSpecifico", "small", "Unità del peso specifico"),
    column("PesoSpecifico", "amount", "Peso specifico"),
    column("FlUmMisure", "small", "Unità delle misure"),
    column("Larghezza", "amount", "Larghezza"),
    column("Lunghezza", "amount", "Lunghezza"),
    column("Altezza", "amount", "Altezza"),
    column("Diametro", "amount", "Diametro"),
    column("Spessore", "amount", "Spessore"),
    column("ChiaveEsagonale", "amount", "Chiave esagonale"),
    column("PesoLineare", "amount", "Peso lineare"),
    column("VolumeDm3", "amount", "Volume (dm³)"),
    column("PesoKG", "amount", "Peso (kg)"),
    column("NrPezzi", "amount", "Numero pezzi"),
]

ROW_CUSTOMER = [
    column("IdAgente1", text(8), "Agente 1"),
    column("Provvigione1", "amount", "Provvigione 1"),
    column("IdAgente2", text(8), "Agente 2"),
    column("Provvigione2", "amount", "Provvigione 2"),
]

ROW_SUPPLIER = []

ORDERED = [
    column("QuantitaOrd", "amount", "Quantità ordinata"),
    column("QuantitaSpe", "amount", "Quantità spedita"),
    column("QuantitaAnn", "amount", "Quantità annullata"),
    column("QuantitaSal", "amount", "Quantità saldata"),
    column("FlStato", "small", "Stato"),
    column("ControvSpedito", "amount", "Controvalore spedito"),
    column("KOrdineRigo", "int", "Rigo ordine di origine"),
]
OFFERED = [
    column("QuantitaOrd", "amount", "Quantità offerta"),
    column("QuantitaSpe", "amount", "Quantità evasa"),
    column("QuantitaSal", "amount", "Quantità saldata"),
    column("FlStato", "small", "Stato"),
]
ROW_INVOICED = [column("FlGenFattura", "small", "Fatturato"), column("KFatturaR", "int", "Rigo fattura")]
ROW_INVOICE = [column("FlSospFattura", "small", "Rigo speciale fattura")]
# A customer-invoice row written by the invoicing procedure.
ROW_CUSTOMER_INVOICE = [column("FlGenFattura", "small", "Generato da fatturazione")]

# A delivery note follows its invoicing: the invoice row names the delivery-note row it invoices.
ROW_DDT_INVOICED = [column("QuantitaEva", "amount", "Quantità fatturata"),
                    column("QuantitaSal", "amount", "Quantità saldata"),
                    column("FlStato", "small", "Stato"),
                    column("FlSaldoRigo", "small", "Saldo rigo")]
ROW_INVOICE_OF_DDT = [column("KBollaR", "int", "Rigo bolla"), column("FlSaldoRigo", "small", "Saldo rigo")]
# Orders follow their fulfilment: the withdrawal-list row a delivery-note or
# invoice row was made from, the order row whose advances it takes over.
ROW_FULFILLING_ORDER = [column("KPrelieviR", "int", "Rigo lista di prelievo"),
                        column("KOrdineRifR", "int", "Rigo ordine di riferimento")]
# The offer row a delivery-note, invoice or order row was made from.
ROW_FROM_OFFER = [column("KOffertaR", "int", "Rigo offerta")]
# The other sources of a row the expense-row removal leaves alone: a stock
# movement, a delivery note (and, on invoices, an invoice, a receipt, a fee
# note and a delivery-note head).
ROW_DDT_SOURCES = [column("KMovRie", "int", "Movimento di riferimento"), column("KBollaR", "int", "Rigo bolla di origine")]
ROW_INVOICE_SOURCES = [column("KFatturaR", "int", "Rigo fattura di origine"),
                       column("KRicevutaT", "int", "Ricevuta"),
                       column("KParcellaR", "int", "Rigo parcella"),
                       column("KMovRie", "int", "Movimento di riferimento"),
                       column("KBolleCliT", "int", "Bolla")]
ROW_ORDER_FULFILLED = [column("QuantitaPre", "amount", "Quantità prenotata"),
                       column("ImportoSpeditoL", "amount", "Importo lordo spedito"),
                       column("ControvSpeditoL", "amount", "Controvalore lordo spedito"),
                       column("IdProgetto", text(20), "Progetto"),
                       column("FlSaldoRigo", "small", "Saldo rigo")]

ROW_EXTRA = {
    0: ROW_INVOICED + ROW_DDT_INVOICED + ROW_FULFILLING_ORDER + ROW_FROM_OFFER + ROW_DDT_SOURCES,
    1: ROW_INVOICE + ROW_CUSTOMER_INVOICE + ROW_INVOICE_OF_DDT + ROW_FULFILLING_ORDER + ROW_FROM_OFFER +
       ROW_INVOICE_SOURCES,
    2: ORDERED + ROW_ORDER_FULFILLED + ROW_FROM_OFFER,
    4: OFFERED,
    6: [column("IdAgenteAddetto", text(8), "Addetto"),
        column("ProvvigioneAddetto", "amount", "Provvigione addetto")],
    10: ROW_INVOICED,
    11: ROW_INVOICE,
    12: ORDERED,
    13: [],
    14: [column("QuantitaOrd", "amount", "Quantità richiesta")],
    20: [column("KFatturaR", "int", "Rigo fattura")],
    21: [],
    22: [column("QuantitaOrd", "amount", "Quantità ordinata"),
         column("QuantitaRie", "amount", "Quantità rientrata"),
         column("QuantitaRieSal", "amount", "Quantità rientrata a saldo"),
         column("FlStatoRie", "small", "Stato rientro"),
         column("FlStato", "small", "Stato")],
    101: [column("QuantitaOrd", "amount", "Quantità")],
}

# ------------------------------------------------------ generation engine

# Columns the document generation engine fills on the customer documents.
ENGINE_HEAD_COMMON = [column("Mese", "small", "Mese"), column("IdClienteFattTp", text(2), "Tipo conto fatturazione")]
# How a down payment on a delivery note or invoice was collected, which the collections import fills.
DOWN_PAYMENT = [column("FlTipoAcconto", "small", "Tipo pagamento acconto"),
                column("NumDocAcconto", text(20), "Estremi pagamento acconto"),
                column("IdContoIncasso", text(10), "Conto incasso acconto")]
ENGINE_HEAD_EXTRA = {
    0: [*ENGINE_HEAD_COMMON, column("IdMagArrivo", "int", "Magazzino di arrivo"),
        column("DataAcconto", "date", "Data acconto"),
        column("FlContab", "small", "Contabilizzato"), *DOWN_PAYMENT, *SETTLED_COLLECTIONS],
    1: [column("Mese", "small", "Mese"), *DOWN_PAYMENT],
    2: [*ENGINE_HEAD_COMMON, column("FlSospeso", "small", "Sospeso"),
        column("IdOpeApprovazione", "int", "Operatore approvazione"),
        column("DataApprovazione", "date", "Data approvazione"),
        column("IdTipoOrdine", text(4), "Tipo ordine")],
    4: [column("Mese", "small", "Mese"), column("RefInterno", text(40), "Riferimento interno")],
}
ENGINE_ROW_COMMON = [
    column("IdClienteTp", text(2), "Tipo conto"),
    column("IdCliente", text(8), "Conto"),
    column("IdDestinazione", "int", "Destinazione"),
    column("DataDocumento", "date", "Data documento"),
    column("PercManodopera", "amount", "Percentuale manodopera"),
]
ENGINE_ROW_EXTRA = {
    0: [*ENGINE_ROW_COMMON, column("Note01", "memo", "Note"), column("Partita", text(20), "Partita")],
    1: [*ENGINE_ROW_COMMON, column("Note02", "memo", "Note"), column("Partita", text(20), "Partita")],
    2: [*ENGINE_ROW_COMMON, column("NoteOrdine", "memo", "Note ordine"), column("FlImpegnato", "small", "Impegnato"),
        column("IdFornitore", text(8), "Fornitore abituale")],
    4: [*ENGINE_ROW_COMMON, column("NoteVarie", "memo", "Note varie"),
        column("IdFornitore", text(8), "Fornitore abituale")],
}

# The mark the engine's own driver sets on the heads it generates.
DRIVER_HEAD_EXTRA = {code: [column("FlStampa", "small", "Da stampare")] for code in (0, 1, 2, 4)}


# The agents module's own columns: the vehicle a device named on its delivery
# notes and invoices, the second and third packaging of a row (packaging
# mapping of the device rows).
AGENTS_HEAD = {code: [column("UT_TavoAgentiIdAutomezzo", text(10), "Automezzo agente")] for code in (0, 1)}
AGENTS_ROW = {code: [column("UT_VIN_IdImballo1", text(10), "Imballo secondario"),
                     column("UT_VIN_IdImballo2", text(10), "Imballo terziario")] for code in (0, 1, 2, 4)}
# The notes a device sends on its heads and rows, where the import routes them.
DEVICE_NOTES_HEAD = {code: [column("Note01", "memo", "Note"), column("Note02", "memo", "Note 2"),
                            column("Annotazioni", "memo", "Annotazioni")] for code in (0, 1, 2, 4)}
DEVICE_NOTES_ROW = {
    0: [column("Note02", "memo", "Note 2")],
    2: [column("Note01", "memo", "Note"), column("Note02", "memo", "Note 2")],
    4: [column("NoteOrdine", "memo", "Note ordine"), column("Note01", "memo", "Note"), column("Note02", "memo", "Note 2")],
}

# The second quantity of a customer row (in the second unit), which the
# import of the device rows fills from the row's length under the packaging
# mapping; delivery notes and invoices carry it into their stock movements.
SECOND_QUANTITY_ROW = {
    0: [column("Quantita2", "amount", "Quantità 2")],
    1: [column("Quantita2", "amount", "Quantità 2")],
    2: [column("Quantita2Ord", "amount", "Quantità 2 ordinata")],
    4: [column("Quantita2Ord", "amount", "Quantità 2 offerta")],
}

# ------------------------------------------------------------------- totals

TOTALS = [
    column("TipoRecord", text(3), "Tipo record"),
    column("Progressivo", "int", "Progressivo"),
    column("Codice", text(20), "Codice"),
    *numbered("Importo", 1, 3, "amount", "Importo"),
    *numbered("Controvalore", 1, 3, "amount", "Controvalore"),
    column("Data", "date", "Data"),
    column("NumRata", "int", "Numero rata"),
    column("DataInizio", "date", "Inizio competenza"),
    column("DataFine", "date", "Fine competenza"),
]


# ------------------------------------------------------------------ writing

def line(name, kind, label, key=False, default=""):
    tipo, lunghezza, decimali = kind
    if not default and tipo != 0 and tipo not in (6, 7):
        default = "0"
    richiesto = 1 if key else 0
    return f"{name}={tipo}|{lunghezza}|{decimali}|1|1|{richiesto}|||0|0|0|0|0||{default}|||{label}"


def descriptor(comment, key, columns, keys):
    seen = {key[0].lower()}
    lines = ["_VERSIONE_=1", f"# {comment}", line(*key)]
    for name, kind, label in columns:
        if name.lower() in seen:
            raise SystemExit(f"generate_document_tables.py: column {name} twice in {comment}")
        seen.add(name.lower())
        lines.append(line(name, kind, label))
    lines += keys
    return "\ufeff" + "\n".join(lines) + "\n"


# Columns the document rules add to some tables (WEEE/CONAI weights, packing-list
# links, contribution), kept as descriptor lines placed before the keys.
ADDED_LINES = {
    "CLVOrdiniRighe": [
        "# Work cycles: the technical-sheet alternative of the row and the work request it executes.",
        "IdAlternativa=1|0|0|1|1|0|||0|0|0|0|0||0|||Alternativa",
        "KRicLav=2|0|0|1|1|0|||0|0|0|0|0||0|||Richiesta di lavorazione",
    ],
    "BolleCliRighe": [
        "KPackingR=2|0|0|1|1|0|||0|0|0|0|0||0|||Rigo packing list",
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
    ],
    "BolleForRighe": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
    ],
    "CLVFattureRighe": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
    ],
    "FattureAutRighe": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
    ],
    "FattureCliRighe": [
        "KPackingR=2|0|0|1|1|0|||0|0|0|0|0||0|||Rigo packing list",
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
    ],
    "FattureCliTeste": [
        "PercContributo=5|18|6|1|1|0|||0|0|0|0|0||0|||Percentuale contributo",
    ],
    "FattureForRighe": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
    ],
    "OfferteCliRighe": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
        "ImportoSpedito=5|18|6|1|1|0|||0|0|0|0|0||0|||Importo spedito",
        "ControvSpedito=5|18|6|1|1|0|||0|0|0|0|0||0|||Controvalore spedito",
    ],
    "OrdiniCliRighe": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
        "ImportoSpedito=5|18|6|1|1|0|||0|0|0|0|0||0|||Importo spedito",
    ],
    "OrdiniForRighe": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
        "ImportoSpedito=5|18|6|1|1|0|||0|0|0|0|0||0|||Importo spedito",
    ],
    "VenditeDettR": [
        "# Packaging contribution (CONAI).",
        "PesoConai=5|18|6|1|1|0|||0|0|0|0|0||0|||Peso CONAI",
        "IdTipoImballaggio=0|10|0|1|1|0|||0|0|0|0|0|||||Tipo imballaggio",
    ],
}


# ------------------------------------------------------ procedure modules

# Fulfilment of the purchasing documents and fee notes by the procedure
# modules (erp/procedures): states, fulfilled amounts, suspension of supplier
# orders, the purchase-request row a supplier row fulfils.
PROCEDURES_HEAD = {
    2: [column("IdProgetto", text(20), "Progetto"), column("LivPriorita", "small", "Livello priorità")],
    12: [column("FlSospeso", "small", "Sospeso"), column("IdOpeApprovazione", "int", "Operatore approvazione"),
         column("DataApprovazione", "date", "Data approvazione"),
         column("DataRichiesta", "date", "Data richiesta"), column("IdTipoOrdine", text(4), "Tipo ordine")],
    14: [column("FlStato", "small", "Stato"), column("RifOrdine", text(30), "Riferimento ordine"),
         column("IdProgetto", text(20), "Progetto")],
    101: [column("FlStato", "small", "Stato")],
    # Subcontracting returns: the lowest return state of the order's rows.
    22: [column("FlStatoRie", "small", "Stato rientro")],
}
PROCEDURES_ROW = {
    2: [column("NumeroRigo", "int", "Numero rigo"),
        # The production date asked for on the row (read by the valuation of deposits).
        column("DataRichiesta", "date", "Data richiesta"),
        # Production requests: the production date, subcontracting and unit of the row.
        column("DataProduzione", "date", "Data produzione"), column("FlContoLavoro", "small", "Conto lavoro"),
        column("IdUnitaProd", text(3), "Unità produttiva")],
    # The project a quotation row is estimated for (project valuation).
    4: [column("IdProgetto", text(20), "Progetto")],
    10: [column("KRDARifR", "int", "Rigo richiesta di acquisto"), column("FlSaldoRigo", "small", "Saldo rigo")],
    11: [column("KRDARifR", "int", "Rigo richiesta di acquisto"), column("FlSaldoRigo", "small", "Saldo rigo")],
    12: [column("ImportoSpeditoL", "amount", "Importo lordo spedito"),
         column("ControvSpeditoL", "amount", "Controvalore lordo spedito"),
         column("FlOrdinato", "small", "Ordinato"), column("KRDARifR", "int", "Rigo richiesta di acquisto"),
         column("KOffertaR", "int", "Rigo offerta"), column("IdProgetto", text(20), "Progetto"),
         column("FlSaldoRigo", "small", "Saldo rigo"), column("DataRichiesta", "date", "Data richiesta"),
         column("AnnoConsegna", "small", "Anno consegna"), column("MeseConsegna", "small", "Mese consegna")],
    14: [column("QuantitaSpe", "amount", "Quantità ordinata"), column("QuantitaSal", "amount", "Quantità saldata"),
         column("FlStato", "small", "Stato"), column("FlDefinito", "small", "Definito"),
         column("ImportoSpedito", "amount", "Importo ordinato"),
         column("ControvSpedito", "amount", "Controvalore ordinato"),
         column("KRDARifR", "int", "Rigo richiesta di acquisto")],
    101: [column("QuantitaSpe", "amount", "Quantità evasa"), column("QuantitaAnn", "amount", "Quantità annullata"),
          column("QuantitaSal", "amount", "Quantità saldata"), column("FlStato", "small", "Stato"),
          column("ImportoSpedito", "amount", "Importo evaso"), column("ControvSpedito", "amount", "Controvalore evaso")],
    # Subcontractor orders kept in step with their delivery notes: the order
    # row or detail a delivery-note row fulfils, the quantities and values
    # sent and returned, the warehouse of the first delivery note.
    20: [column("KOrdR", "int", "Rigo ordine"), column("KOrdD", "int", "Dettaglio ordine"),
         column("FlTipoProdotto", "small", "Tipo prodotto"), column("FlSaldoRigo", "small", "Saldo rigo"),
         column("IdFase", text(5), "Fase"), column("IdContoTp", text(1), "Tipo conto")],
    22: [column("QuantitaSpe", "amount", "Quantità spedita"), column("QuantitaAnn", "amount", "Quantità annullata"),
         column("QuantitaSal", "amount", "Quantità saldata"),
         column("ImportoSpedito", "amount", "Importo spedito"),
         column("ControvSpedito", "amount", "Controvalore spedito"),
         column("ImportoRientrato", "amount", "Importo rientrato"),
         column("ControvRientrato", "amount", "Controvalore rientrato"),
         column("IdMagazzinoDDT", "int", "Magazzino bolla"), column("FlOrdinatoDDT", "small", "Ordinato da bolla"),
         column("FlImpegnatoDDT", "small", "Impegnato da bolla")],
}


# ------------------------------------------------------ phase stock movements

# What the phase stock movements of subcontracting delivery notes and
# invoices read: the phase protocol and arrival warehouse of the header, the
# phase, stock quantity, product kind and order component of the row.
PHASE_STOCK_HEAD = {
    20: [column("ProtMagazzino", "int", "Protocollo di magazzino"), column("IdMagArrivo", "int", "Magazzino di arrivo")],
    21: [column("ProtMagazzino", "int", "Protocollo di magazzino"), column("IdMagArrivo", "int", "Magazzino di arrivo")],
}
PHASE_STOCK_ROW = {
    code: [column("IdFase", text(8), "Fase"), column("QuantitaMag", "amount", "Quantità di magazzino"),
           column("FlTipoProdotto", "small", "Tipo prodotto"), column("KOrdD", "int", "Componente ordine"),
           column("RifCommProd", text(20), "Riferimento commessa di produzione"),
           column("IdProgetto", text(20), "Progetto")]
    for code in (20, 21)
}
# The project of a document row and the dates the project valuation
# limits by (actual, expected and invoiced values).
PROJECT_ROW = {
    0: [column("IdProgetto", text(20), "Progetto")],
    1: [column("IdProgetto", text(20), "Progetto")],
    10: [column("IdProgetto", text(20), "Progetto"), column("DataDocumento", "date", "Data documento")],
    11: [column("IdProgetto", text(20), "Progetto"), column("DataDocumento", "date", "Data documento"),
         column("KMovManodoperaR", "int", "Rigo movimento manodopera")],
    12: [column("DataDocumento", "date", "Data documento")],
    21: [column("IdProgetto", text(20), "Progetto"), column("DataDocumento", "date", "Data documento"),
         column("FlGenFattura", "small", "Fattura generata")],
    22: [column("IdProgetto", text(20), "Progetto"), column("DataDocumento", "date", "Data documento"),
         column("QuantitaAnn", "amount", "Quantità annullata")],
}


def extend_columns(columns, *extras):
    """The columns, then each extra list without the names already there."""
    for extra in extras:
        columns = columns + without_present(columns, extra)
    return columns


def without_present(columns, extra):
    """The extra columns the list lacks (names compared without regard to case)."""
    have = {c[0].lower() for c in columns}
    return [c for c in extra if c[0].lower() not in have]


def with_added_lines(name, text):
    added = ADDED_LINES.get(name)
    if not added:
        return text
    lines = text.split("\n")
    at = next(i for i, l in enumerate(lines) if l.startswith("KEY."))
    return "\n".join(lines[:at] + added + lines[at:])


def descriptors():
    files = {}
    for code, (head, rows, totals), hkey, rkey, side, what in TYPES:
        customer = side == "C"
        generated = f"Generated by tools/generate_document_tables.py (type {code}, {what})"
        files[head] = descriptor(
            f"Headers of the {what}. {generated}.",
            (hkey, KINDS["int"], "Progressivo", True, "+++"),
            (lambda cs: cs + without_present(cs, PROCEDURES_HEAD.get(code, [])) +
             without_present(cs + PROCEDURES_HEAD.get(code, []), PHASE_STOCK_HEAD.get(code, [])))(
                (HEAD_CUSTOMER if customer else HEAD_SUPPLIER) + HEAD_COMMON + HEAD_EXTRA[code] +
                ENGINE_HEAD_EXTRA.get(code, []) + DRIVER_HEAD_EXTRA.get(code, []) + AGENTS_HEAD.get(code, []) +
                DEVICE_NOTES_HEAD.get(code, [])),
            # A supplier order's number is one per year and series: a head that
            # takes a number already stored is refused and tries the next one.
            [f"KEY.1=U;{hkey}", "KEY.2=N;KLettera", f"KEY.3={'U' if code == 12 else 'N'};Anno;Serie;Numero"])
        files[rows] = descriptor(
            f"Rows of the {what}. {generated}.",
            (rkey, KINDS["int"], "Progressivo", True, "+++"),
            (lambda cs: extend_columns(cs, PROCEDURES_ROW.get(code, []), PHASE_STOCK_ROW.get(code, []),
                                       PROJECT_ROW.get(code, [])))(
                [column(hkey, "int", "Testata")] + ROW_COMMON + (ROW_CUSTOMER if customer else ROW_SUPPLIER) +
                ROW_EXTRA[code] + ENGINE_ROW_EXTRA.get(code, []) + AGENTS_ROW.get(code, []) +
                DEVICE_NOTES_ROW.get(code, []) + ROW_MEASURES + SECOND_QUANTITY_ROW.get(code, [])),
            [f"KEY.1=U;{rkey}", f"KEY.2=N;{hkey};NumOrdine"])
        files[totals] = descriptor(
            f"Totals rows of the {what}, one per kind and number. {generated}.",
            (hkey, KINDS["int"], "Testata", True, "0"),
            TOTALS,
            [f"KEY.1=U;{hkey};TipoRecord;Progressivo", f"KEY.2=N;{hkey};TipoRecord;Codice"])
    return {name: with_added_lines(name, text) for name, text in files.items()}


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--dictionary")
    group.add_argument("--check-dictionary")
    args = parser.parse_args()
    folder = args.dictionary or args.check_dictionary
    stale = []
    for table, content in descriptors().items():
        path = os.path.join(folder, table + ".deft")
        if args.dictionary:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(content)
            continue
        try:
            with open(path, encoding="utf-8", newline="") as f:
                current = f.read()
        except OSError:
            current = None
        if current != content:
            stale.append(path)
    if stale:
        sys.exit("generate_document_tables.py: descriptors not current (run with --dictionary "
                 + folder + "):\n  " + "\n  ".join(stale))


if __name__ == "__main__":
    main()
