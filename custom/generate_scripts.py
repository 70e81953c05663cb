#!/usr/bin/env python3
"""Writes the shipped schema scripts of the agents module for the three
servers: custom/<server>/Mobile/DittaScript/*, .../ConcentratoreScript/* and
custom/<server>/Mobile/TavoServer_DBConcentratore.sql.

Every statement is its own batch, closed by a line "GO", so that the script
runner sends one statement per call on every server. Tables are created only
when missing and views are dropped and created again, so that a script can run
again after a failure. Columns that the numbered upgrade steps add are left out
of the tables here (the steps add them).

Run from the repository root: python3 custom/generate_scripts.py
"""
import os

SERVERS = ("sqlserver", "postgresql", "sqlite")

# Unique indexes: table -> columns (named UX_<table>).
UNIQUE_INDEXES = {"FVTMPIncassiDoc": "IdDispositivo KIncassoDoc"}


def unique_index(name, server):
    cols_ = ", ".join(UNIQUE_INDEXES[name].split())
    iname = f"UX_{name}"
    if server == "sqlserver":
        return [f"IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'{iname}' )\n"
                f"CREATE UNIQUE INDEX {iname} ON {name} ( {cols_} )"]
    return [f"CREATE UNIQUE INDEX IF NOT EXISTS {iname} ON {name} ( {cols_} )"]


# Column kinds: T<n> text of n characters, K<n> a key text of n characters
# that the system itself builds (compared as written on PostgreSQL: citext
# lower-cases both sides at every index comparison), M memo, S small integer,
# I integer, F float, A amount, D date-time, B binary, RV the row version.
def coltype(kind, server):
    if kind.startswith("K"):
        n = kind[1:]
        return {"sqlserver": f"nvarchar({n})", "postgresql": f"varchar({n})", "sqlite": "TEXT COLLATE NOCASE"}[server]
    if kind.startswith("T"):
        n = kind[1:]
        return {"sqlserver": f"nvarchar({n})", "postgresql": "citext", "sqlite": "TEXT COLLATE NOCASE"}[server]
    return {
        "M": {"sqlserver": "nvarchar(max)", "postgresql": "citext", "sqlite": "TEXT COLLATE NOCASE"},
        "S": {"sqlserver": "smallint", "postgresql": "smallint", "sqlite": "SMALLINT"},
        "I": {"sqlserver": "int", "postgresql": "integer", "sqlite": "INTEGER"},
        "F": {"sqlserver": "float", "postgresql": "double precision", "sqlite": "REAL"},
        "A": {"sqlserver": "decimal(19,6)", "postgresql": "numeric(19,6)", "sqlite": "DECIMAL(19,6)"},
        "D": {"sqlserver": "datetime", "postgresql": "timestamp", "sqlite": "TIMESTAMP"},
        "B": {"sqlserver": "image", "postgresql": "bytea", "sqlite": "BLOB"},
        "RV": {"sqlserver": "timestamp", "postgresql": "bigint", "sqlite": "INTEGER"},
    }[kind][server]


def coldefault(kind, server):
    if kind.startswith("T") or kind.startswith("K") or kind == "M":
        return "N''" if server == "sqlserver" else "''"
    if kind in ("S", "I", "F", "A"):
        return "0"
    if kind == "RV" and server != "sqlserver":
        return "0"
    return None


def cols(text):
    """'IdDispositivo:T3 KDocumentoT:I' -> [(name, kind)]"""
    out = []
    for item in text.split():
        name, kind = item.split(":")
        out.append((name, kind))
    return out


def numbered(prefix, kind, first, last):
    return " ".join(f"{prefix}{i}:{kind}" for i in range(first, last + 1))


# Bookkeeping columns of the replicated concentrator tables.
REPL = "KTrasferimento:I FLRecEliminato:S FlInvioTotale:S BRVRowVersion:RV"
# System columns of the company tables the views maintain.
SYS = "FlStatoTrf:S kPostIN:I KTrasferimento:I BRVRowVersion:RV"

DOC_T = ("IdDispositivo:T3 KDocumentoT:I FlTipoDocumento:S Numero:I Anno:S Serie:S DataDocumento:D IdCausale:T3 "
         "IdCliente:T8 IdClienteTp:T2 IdClienteFatt:T8 IdDestinazione:S FlTipoDest:S ConsegnaMerce:T50 IdDivisa:T3 "
         "IdPagamento:T3 ScontoPagamento:F IdEsenzione:T3 " + numbered("Sconto", "F", 1, 5) + " DataConsegna:D Note:M "
         "SpeseTrasporto:A SpeseImballo:A SpeseVarie:A SpeseIncasso:A Acconto:A NumDocAcconto:T20 TotImponibile:A "
         "TotIva:A TotDocumento:A IdUGCN:T38 Targa:T10 IdMagazzino:I TargaOrigine:T10 IdMagazzinoOrigine:I "
         "DataTrasporto:D OraTrasporto:F FlDurata:S IdStagione:T3 IdListino:T3 NumeroColli:I PesoLordo:F PesoNetto:F "
         "Note02:M IdAgente1:T3 IdAgente2:T3 NAMTarga:T10 NAMIdRiferimento:T20 PercRitenuta:F RifOrdine:T50 "
         "NAMDsRiferimento:T50 CodiceCUP:T15 CodiceCIG:T10 FlTipoRda:S IdContoBonifici:T8 FlTipoIncasso:S "
         "IdAutomezzo:T3")
DOC_R = ("IdDispositivo:T3 KDocumentoT:I KDocumentoR:I NumRiga:S TipoRigo:S IdProdotto:T22 IdVariante:T22 "
         "Descrizione:T80 IdUm:T3 Quantita:F Prezzo:A " + numbered("Sconto", "F", 1, 5) + " ImportoNN:A "
         "ImportoNetto:A IdIva:T3 DataConsegna:D Note01:M QuantitaDoc:F FattConvProd:F IdAgente1:T3 Provvigione1:F "
         "IdAgente2:T3 Provvigione2:F NumeroImballi:F Lunghezza:F Larghezza:F Altezza:F Quantita2:F Note02:M "
         "Flvalore:S FlValore2:S IdMatricola:T30")
DOC_D = ("IdDispositivo:T3 KDocumentoR:I KDocumentoD:I IdVariante:T22 IdLotto:T22 Quantita:F Gruppo:T3 "
         "IdDimensioneD:T3 QuantitaDoc:F")
CLIENTI = ("IdContoTp:T2 IdConto:T8 IdDestinazione:S FlTipoDocumento:S IdCausale:T3 FlTipoStampaDoc:T1 "
           "FlContoCessioni:S FlVariaPrezzi:S FlVariaSconti:S OraVisita01Da:F OraVisita01A:F OraVisita02Da:F "
           "OraVisita02A:F FlChiusura:T7 FlStLotti:S IdUG:T38 RagioneSociale:T50 DatiAggiuntivi:T50 Indirizzo:T50 "
           "Indirizzo2:T50 IdCap:T5 Localita:T50 IdProvincia:T2 IdNazione:T3 IdIso:T2 PartitaIVA:T20 "
           "CodiceFiscale:T16 IdStato:S Telefono1:T25 Telefono2:T25 TelCellulare:T25 TelFax:T25 EMail:T50 "
           "Referente:T50 IdLingua:S IdPagamento:T3 IdDivisa:T3 IdZona:T3 IdListino:T3 FlStPrezzoBolla:S "
           "FlStProdotto:S IdEsenzione:T3 " + numbered("Sconto", "F", 1, 5) + " " + numbered("ScontoRigo", "F", 1, 5) +
           " Note01:M IdDispositivo:T3 IndirizzoWEB:T50 IdBanca:I IdAgenzia:I IdEsclusione:T3 CCFornitore:T15 "
           "IdAttivita:T3 IdAgente1:T3 IdAgente2:T3 IdGruppo:T3 DataLettIntento:D NumLettIntento:T20 "
           "DataScadIntento:D DataInizioIntento:D KTrasferimento:I FlRecEliminato:S FlInviato:S IdClienteFatt:T8 "
           "IBAN:T34 DsBanca:T50 TotNumInsoluti:S Password:T50 DsGiorniChiusura:T50 DsGiorniOraVisita:T50 "
           "DsGiorniOraConsegna:T50 FlEntePubblico:S FlSpeseIncasso:S FlSpeseBolli:S FlSpeseBolliEse:S "
           "FlPercepente:S FlPrivato:S LuogoNascita:T50 DataNascita:D Sesso:T1 IdProvNascita:T2 FlSoggettoRdA:S "
           "FlNoAddCassaPrev:S FlTipoPersona:T2 GiornoEsclAgosto:S GiornoEsclDicembre:S GiornoFissoPag:S "
           "IdStatoIBAN:T2 CkDgtIBAN:T2 CCFornitoreCIN:T1 Recapito:T30")
# The payment's columns each refused collection keeps on its own row.
REFUSED_PAYMENT_COLUMNS = "IdConto:T8 NumDocIncasso:T20 DataIncasso:D ImportoAssegno:A Note:M"
INCASSI = ("IdDispositivo:T3 KIncasso:I KIncassoDoc:I FlTipoOrigine:S KRigo:I DataDocumento:D DataScadenza:D "
           "ImportoIncasso:A IdTipoMovimento:T3 FlTipoIncasso:S DsIncasso:T80 NumDocumento:T10")
INCASSI_DOC = ("IdDispositivo:T3 KIncassoDoc:I IdConto:T8 NumDocIncasso:T20 DataIncasso:D ImportoAssegno:A "
               "Note:M")

# name -> (columns, primary key, indexes)
COMPANY = {
    "FVTavoAgentiDispositivi": ("IdDispositivo:T3 Imei:T50 FlSistemaOperativo:S FlTipoDispositivo:S "
                                "FlTipoCorpoDoc:S " + SYS, "IdDispositivo", []),
    # vPasswordHash: the salted Argon2id string of vPassword, the only form
    # of the device's password that reaches the concentrator; vPasswordImpronta
    # the password's digest keyed by that hash, which tells a changed password.
    "FVDispositivi": ("IdDispositivo:T3 DsDispositivo:T50 IdAgente:T3 vUserName:T50 vPassword:T50 "
                      "PrefissoNuoviClienti:T3 FlTipoStampante:S CartellaDati:T255 FlZoomGiacenza:S FlStorico:S "
                      "FlFrequenti:S FlAssegnaLotto:S FlUtilizzo:S Matricola:T50 NumeroCopie:S IdTipoImmagine:S "
                      "DimensioneFile:I IdAutomezzo:T3 vPasswordHash:T128 vPasswordImpronta:T64 " + SYS, "IdDispositivo", []),
    "FVAgenti": ("IdAgente:T3 IdAutomezzo:T3 IdListaArticoli:T3 FlVariaPrezzi:S FlVariaSconti:S FlVariaPagamento:S "
                 "FlVariaTipoDocumento:S FlTuttiIClienti:S IdCausaleRegInc:T3 IdContoIncassi:T8 FlNuoviClienti:S "
                 "FlDocAbituale:S IdCausale:T3 FlGestioneMagazzino:S FlControlloGiacenza:S FlTipoGestione:S "
                 "FlUtilizzo:S UT_FlBloccoScaduto:S UT_FlInvioEmailOFF:S UT_FlInvioEmailORC:S UT_FlInvioEmailDDT:S "
                 "UT_FlInvioEmailFT:S UT_FlInvioEmailEC:S UT_FlScadenzeIncassi:S UT_FlSelezioneMultipla:S "
                 "UT_FlSalvaFile:S " + SYS, "IdAgente", []),
    "FVAgentiCausali": ("IdAgente:T3 FlTipoDocumento:S IdCausale:T3 FlUtilizzo:S UT_FlAlternativa:S " + SYS,
                        "IdAgente FlTipoDocumento IdCausale", []),
    "FVTavoGruppoAgenti": ("IdGruppo:T3 IdAgente:T3 " + SYS, "IdGruppo IdAgente", []),
    "FVClienti": ("IdConto:T8 IdDestinazione:S FlDocAbituale:S IdCausale:T3 FlTipoStampaDoc:T1 FlContoCessioni:S "
                  "FlVariaPrezzi:S FlVariaSconti:S FlLunedi:S FlMartedi:S FlMercoledi:S FlGiovedi:S FlVenerdi:S "
                  "FlSabato:S FlDomenica:S OraVisita01Da:F OraVisita01A:F OraVisita02Da:F OraVisita02A:F "
                  "FlUtilizzo:S IdGruppoCliente:T3 IdUG:T38 FlChiusura:T7 FlStLotti:S " + SYS,
                  "IdConto IdDestinazione", []),
    "FVGruppiClienti": ("IdGruppoCliente:T3 DsGruppoCliente:T50 FlUtilizzo:S " + SYS, "IdGruppoCliente", []),
    "FVAutomezzi": ("IdAutomezzo:T3 DsAutomezzo:T50 Targa:T10 IdMagazzino:I FlUtilizzo:S " + SYS, "IdAutomezzo", []),
    "FVCategorie": ("IdCategoriaFV:T8 DsCategoriaFV:T50 NumOrdine:I FlUtilizzo:S IdCategoriaFVRif:T8 " + SYS, "IdCategoriaFV", []),
    "FVGiriVisite": ("IdGiroVisita:S DsGiroVisita:T50 Ordinamento:S FlUtilizzo:S " + SYS, "IdGiroVisita", []),
    "FVGiriVisiteT": ("KGiroVisita:I IdAgente:T3 IdGiroVisita:S FlUtilizzo:S DataCreazione:D " + SYS, "KGiroVisita",
                      ["IdAgente IdGiroVisita"]),
    "FVGiriVisiteD": ("KGiroVisita:I NumSequenza:I IdConto:T8 IdDestinazione:S FlTipoVisita:S FlUtilizzo:S " + SYS,
                      "KGiroVisita NumSequenza", []),
    "FVSchemaDocT": ("KSchemaT:I IdConto:T8 IdDestinazione:S IdGiroVisita:S DataCreazione:D DataInizio:D DataFine:D "
                     "FlTipoDocAss:S FlUtilizzo:S " + SYS, "KSchemaT", []),
    "FVSchemaDocR": ("KSchemaR:I KSchemaT:I NumOrdine:I TipoRigo:S IdProdotto:T22 IdVariante:T22 IdUm:T3 "
                     "Quantita:F " + SYS, "KSchemaR", ["KSchemaT NumOrdine"]),
    "FVMessaggi": ("KFVMessaggio:I Data:D FlTipoDestinatario:S IdAgente:T3 IdConto:T8 IdDestinazione:S Messaggio:M "
                   "FlTipoMessaggio:S DataScadenza:D Mittente:T30 Oggetto:T30 " + SYS, "KFVMessaggio", []),
    "FVAgentiSost": ("KSostituzione:I IdAgenteDa:T3 IdAgenteA:T3 DataInizio:D DataFine:D FlTuttiClienti:S " + SYS,
                     "KSostituzione", []),
    "FVAgentiSostD": ("KSostituzione:I IdConto:T8 IdDestinazione:S " + SYS, "KSostituzione IdConto IdDestinazione", []),
    "FVTipiImmagine": ("IdTipoImmagine:S DsTipoImmagine:T50 " + SYS, "IdTipoImmagine", []),
    "FVTMPDocumentiT": (DOC_T + " BRVRowVersion:RV", None, ["IdDispositivo KDocumentoT"]),
    "FVTMPDocumentiR": (DOC_R + " BRVRowVersion:RV", None, ["IdDispositivo KDocumentoT"]),
    "FVTMPDocumentiD": (DOC_D + " BRVRowVersion:RV", None, ["IdDispositivo KDocumentoR"]),
    "FVTMPClienti": (CLIENTI + " BRVRowVersion:RV", None, ["IdDispositivo IdConto"]),
    "FVTMPIncassi": (INCASSI + " BRVRowVersion:RV", None, ["IdDispositivo KIncasso"]),
    # One staged payment per device and key: the receive keeps another
    # payment under a staged key in the concentrator until the first goes.
    "FVTMPIncassiDoc": (INCASSI_DOC + " BRVRowVersion:RV", None, []),
    # Collections the import refused on business grounds, kept with their
    # reason until the office settles them, each with the payment it came
    # with (a restarted device may send a payment key again). The payments'
    # table beside them holds only what earlier releases kept there.
    "FVIncassiRifiutati": (INCASSI.replace("NumDocumento:T10", "NumDocumento:T20") +
                           " Motivo:T255 DataRifiuto:D FlGestito:S IdUtenteGestione:T50 DataGestione:D" +
                           " " + REFUSED_PAYMENT_COLUMNS,
                           "IdDispositivo KIncasso", []),
    "FVIncassiRifiutatiDoc": (INCASSI_DOC + " DataRifiuto:D", "IdDispositivo KIncassoDoc", []),
    "FVTMPTavoAgentiRicReintegro": ("IDGUI:T38 IdDispositivo:T3 FlTipoDocumento:S Anno:S Serie:S Numero:I "
                                    "DataDocumento:D IdCausale:T3 IdClienteTp:T2 IdCliente:T8 IdAgente1:T3 "
                                    "DataRichiesta:D IdProdotto:T22 Quantita:F IdLotto:T22 IdVariante:T22 "
                                    "BRVRowVersion:RV", "IDGUI", []),
    "FVDocumentiElab": ("IdDispositivo:T3 FlTipoDocumento:S Anno:S Serie:S Numero:I DataElaborazione:D",
                        "IdDispositivo FlTipoDocumento Anno Serie Numero", []),
    # Later steps.
    "FVListeArticoli": ("IdListaArticoli:T3 DsListaArticoli:T50 FlUtilizzo:S " + SYS, "IdListaArticoli", []),
    "FVListeArticoliD": ("IdListaArticoli:T3 IdCategoria:T8 IdProdotto:T22 FlUtilizzo:S " + SYS,
                         "IdListaArticoli IdCategoria IdProdotto", []),
    "FVTavoTipoStampanti": ("FlTipoStampante:S DsTipoStampante:T60 CartellaDati:T255 " + SYS, "FlTipoStampante", []),
    "FVTavoTracciatiStampa": ("FlTipoStampante:S FlTipoDocumento:S Sezione:S Definizione:M " + SYS,
                              "FlTipoStampante FlTipoDocumento Sezione", []),
    "FVTavoKitProdottiT": ("IdKit:T22 DsKit:T60 DaData:D AData:D " + SYS, "IdKit", []),
    "FVTavoKitProdottiR": ("IdKit:T22 IdProdotto:T22 Quantita:F Prezzo:F TipoRigo:S " + SYS, "IdKit IdProdotto", []),
    "FVTavoAgentiVendibilita": ("IdVendibilita:S DsVendibilita:T50 Colore:I FlUtilizzo:S FlRecEliminato:S " + SYS,
                                "IdVendibilita", []),
    "FVTavoAgentiArtVen": ("IdProdotto:T22 IdVendibilita:S FlRecEliminato:S " + SYS, "IdProdotto IdVendibilita", []),
    # The document logs: the columns of FVCDocumentiT/R/D (after the upgrade
    # steps) and the ID that ties a document's head, rows and details.
    "FVTavoDocumentiT_Log": ("ID:K60 " + DOC_T + " IdPorto:T3 Firma:B " + REPL, None,
                             ["ID", "IdDispositivo KDocumentoT"]),
    "FVTavoDocumentiR_Log": ("ID:K60 " + DOC_R + " " + REPL, None, ["ID"]),
    "FVTavoDocumentiD_Log": ("ID:K60 " + DOC_D + " " + REPL, None, ["ID"]),
    "FVTavoAgentiFirmeDoc": ("GUID:T38 FlTipoDocumento:S KTestaDoc:I Firma:B", "GUID", ["FlTipoDocumento KTestaDoc"]),
    "FVTavoAgentiTestiEmail": ("IdTesto:T3 DsTesto:T50 Oggetto:T100 Testo:M " + SYS, "IdTesto", []),
    "FVTavoListiniUM": ("IdListino:T3 IdProdotto:T22 IdUm:T3 Prezzo:A DataInizio:D " + SYS,
                        "IdListino IdProdotto IdUm", []),
    # The register of imported items: the key refuses a second import of the
    # same item of a device (1 document, 2 new customer, 3 collection; the
    # document's type, -1 for the other kinds; the device's key).
    "FVTavoImportati": ("IdDispositivo:T3 TipoElemento:S FlTipoDocumento:S Chiave:T40 Anno:S Serie:S Numero:I "
                        "DataDocumento:D Riferimento:T60 DataImportazione:D Contenuto:T255",
                        "IdDispositivo TipoElemento FlTipoDocumento Chiave", []),
    # The rows of each imported document as the device sent them: a re-send
    # holds only rows among them.
    "FVTavoImportatiRighe": ("IdDispositivo:T3 FlTipoDocumento:S Chiave:T40 IdProdotto:T22 Quantita:F Prezzo:A", None,
                             ["IdDispositivo FlTipoDocumento Chiave"]),
}

# Replicated concentrator tables: name -> (columns without bookkeeping, key after IdDispositivo).
CONC_REPL = {
    "FVCAgenti": ("IdAgente:T3 DsAgente:T50 Indirizzo:T50 IdCap:T5 Localita:T50 IdProvincia:T2 Telefono:T25 "
                  "EMail:T80 IdAutomezzo:T3 IdListaArticoli:T3 FlVariaPrezzi:S FlVariaSconti:S FlVariaPagamento:S "
                  "FlVariaTipoDocumento:S FlTuttiIClienti:S FlNuoviClienti:S FlDocAbituale:S IdCausale:T3 "
                  "FlControlloGiacenza:S FlTipoGestione:S", "IdAgente"),
    "FVCAgentiCausali": ("IdAgente:T3 FlTipoDocumento:S IdCausale:T3 FlUtilizzo:S UT_FlAlternativa:S",
                         "IdAgente FlTipoDocumento IdCausale"),
    "FVCContatti": ("IdContoTp:T2 IdConto:T8 IdDestinazione:S KContatto:I Nominativo:T50 Indirizzo:T50 IdCap:T5 "
                    "Localita:T50 Telefono:T25 EMail:T80", "IdContoTp IdConto IdDestinazione KContatto"),
    "FVCScadenze": ("IdConto:T8 KScadenza:I NumDocumento:T10 DataDocumento:D DataScadenza:D Importo:A "
                    "ImportoPagato:A IdTipoMovimento:T3", "KScadenza"),
    "FVCIncassi": (INCASSI.replace("IdDispositivo:T3 ", ""), "KIncasso"),
    "FVCIncassiDoc": (INCASSI_DOC.replace("IdDispositivo:T3 ", ""), "KIncassoDoc"),
    "FVCArticoli": ("IdProdotto:T22 DsProdotto:T80 IdUm:T3 IdUm2:T3 IdIva:T3 IdCategoria:T8 IdCategoriaFV:T8 "
                    "Prezzo:A FlGesLotti:S FlGesVarianti:S FlGesMatricole:S CodiceBarre:T30 FlUtilizzo:S",
                    "IdProdotto"),
    "FVCListini": ("IdListino:T3 IdProdotto:T22 IdUm:T3 DataInizio:D DataFine:D Prezzo:A " +
                   numbered("Sconto", "F", 1, 3), "IdListino IdProdotto IdUm"),
    "FVCTipiListino": ("IdListino:T3 DsListino:T50 FlIvaInclusa:S", "IdListino"),
    "FVCCategorie": ("IdCategoriaFV:T8 DsCategoriaFV:T50 NumOrdine:I", "IdCategoriaFV"),
    "FVCCategorieMerc": ("IdCategoria:T8 DsCategoria:T50", "IdCategoria"),
    "FVCPagamenti": ("IdPagamento:T3 DsPagamento:T50 ScontoPagamento:F", "IdPagamento"),
    "FVCAliquoteIva": ("IdIva:T3 DsIva:T50 Aliquota:F", "IdIva"),
    "FVCCausali": ("FlTipoDocumento:S IdCausale:T3 DsCausale:T50", "FlTipoDocumento IdCausale"),
    "FVCUnitaMisura": ("IdUm:T3 DsUm:T50 Decimali:S", "IdUm"),
    "FVCDivise": ("IdDivisa:T3 DsDivisa:T50 DecValore:S DecPrezzo:S", "IdDivisa"),
    "FVCAutomezzi": ("IdAutomezzo:T3 DsAutomezzo:T50 Targa:T10 IdMagazzino:I", "IdAutomezzo"),
    "FVCGiriVisite": ("IdGiroVisita:S DsGiroVisita:T50 Ordinamento:S", "IdGiroVisita"),
    "FVCGiriVisiteD": ("KGiroVisita:I IdGiroVisita:S NumSequenza:I IdConto:T8 IdDestinazione:S FlTipoVisita:S",
                       "KGiroVisita NumSequenza"),
    "FVCSchemaDocT": ("KSchemaT:I IdConto:T8 IdDestinazione:S IdGiroVisita:S DataInizio:D DataFine:D FlTipoDocAss:S",
                      "KSchemaT"),
    "FVCSchemaDocR": ("KSchemaR:I KSchemaT:I NumOrdine:I TipoRigo:S IdProdotto:T22 IdVariante:T22 IdUm:T3 Quantita:F",
                      "KSchemaR"),
    "FVCMessaggi": ("KFVMessaggio:I Data:D FlTipoDestinatario:S IdAgente:T3 IdConto:T8 IdDestinazione:S Messaggio:M "
                    "FlTipoMessaggio:S DataScadenza:D Mittente:T30 Oggetto:T30", "KFVMessaggio"),
    "FVCListeArticoli": ("IdListaArticoli:T3 IdCategoria:T8 IdProdotto:T22", "IdListaArticoli IdCategoria IdProdotto"),
    "FVCDocumentiProt": ("FlTipoDocumento:S Anno:S Serie:S Numero:I", "FlTipoDocumento Anno Serie"),
    "FVCConfigurazioni": ("IdConfigurazione:T30 Valore:T255", "IdConfigurazione"),
    "FVCArticoliGiacTV": ("IdProdotto:T22 IdVariante:T22 IdLotto:T22 IdMagazzino:I Giacenza:F",
                          "IdProdotto IdVariante IdLotto IdMagazzino"),
    "FVCArticoliGiacOR": ("IdProdotto:T22 IdVariante:T22 IdLotto:T22 IdMagazzino:I Giacenza:F",
                          "IdProdotto IdVariante IdLotto IdMagazzino"),
    "FVCTavoEsistenzeArticoli": ("IdProdotto:T22 IdVariante:T22 IdLotto:T22 IdMagazzino:I Esistenza:F",
                                 "IdProdotto IdVariante IdLotto IdMagazzino"),
    "FVCTavoTipoStampanti": ("FlTipoStampante:S DsTipoStampante:T60 CartellaDati:T255", "FlTipoStampante"),
    "FVCTavoTracciatiStampa": ("FlTipoStampante:S FlTipoDocumento:S Sezione:S Definizione:M",
                               "FlTipoStampante FlTipoDocumento Sezione"),
    "FVCTavoKitProdottiT": ("IdKit:T22 DsKit:T60 DaData:D AData:D", "IdKit"),
    "FVCTavoKitProdottiR": ("IdKit:T22 IdProdotto:T22 Quantita:F Prezzo:F TipoRigo:S", "IdKit IdProdotto"),
    "FVCTavoAgentiVendibilita": ("IdVendibilita:S DsVendibilita:T50 Colore:I", "IdVendibilita"),
    "FVCTavoAgentiArtVen": ("IdProdotto:T22 IdVendibilita:S", "IdProdotto IdVendibilita"),
    "FVCTavoAgentiTestiEmail": ("IdTesto:T3 DsTesto:T50 Oggetto:T100 Testo:M", "IdTesto"),
    "FVCTavoListiniUM": ("IdListino:T3 IdProdotto:T22 IdUm:T3 Prezzo:A DataInizio:D", "IdListino IdProdotto IdUm"),
}

CONCENTRATOR = {
    # vPassword holds the Argon2id string of the device's password, never the password.
    "FVCDispositivi": ("IdDispositivo:T3 DsDispositivo:T50 IdAgente:T3 vUserName:T50 vPassword:T128 "
                       "PrefissoNuoviClienti:T3 FlTipoStampante:S CartellaDati:T255 FlZoomGiacenza:S FlStorico:S "
                       "FlFrequenti:S FlAssegnaLotto:S FlUtilizzo:S IdAutomezzo:T3 FlDatiDispositivoModificati:S "
                       "FlDatiZT4Modificati:S FlTrasferimentoInCorso:S DataUltimoImport:D " + REPL,
                       "IdDispositivo", []),
    # Rows and details reach their head by device and key alone.
    "FVCDocumentiT": (DOC_T + " " + REPL, "IdDispositivo FlTipoDocumento KDocumentoT", ["IdDispositivo KDocumentoT"]),
    "FVCDocumentiR": (DOC_R + " " + REPL, "IdDispositivo KDocumentoR", ["IdDispositivo KDocumentoT"]),
    "FVCDocumentiD": (DOC_D + " " + REPL, "IdDispositivo KDocumentoD", ["IdDispositivo KDocumentoR"]),
    "FVCClienti": (CLIENTI.replace("KTrasferimento:I FlRecEliminato:S ", "") + " FlModificato:S " + REPL,
                   "IdDispositivo IdContoTp IdConto IdDestinazione", []),
    "FVCConfigurazioneWS": ("IdConfigurazione:T30 Valore:T255 KTrasferimento:I FlRecEliminato:S",
                            "IdConfigurazione", []),
    "FVCConfigurazioneDispositivo": ("IdDispositivo:T3 IdConfigurazione:T30 Valore:T255 KTrasferimento:I "
                                     "FlRecEliminato:S", "IdDispositivo IdConfigurazione", []),
    "LogExport": ("KTrasferimento:I Data:D Ora:F IdAgente:T3 IdDispositivo:T3 Esito:S Note:M", "KTrasferimento", []),
    "TavoLogImportExport": ("IdDispositivo:T3 FlTipoLavoro:S DataOperazione:D OraOperazione:F Note:M",
                            "IdDispositivo FlTipoLavoro", []),
}
for name, (c, key) in CONC_REPL.items():
    CONCENTRATOR[name] = ("IdDispositivo:T3 " + c + " " + REPL, "IdDispositivo " + key, [])

# The device reservations of the concentrator: one row per reserved device,
# owned by one server session.
PRENOTAZIONI = {
    "sqlserver": ("CREATE TABLE Prenotazioni (\n  IdDispositivo nvarchar(3) NOT NULL,\n  Host nvarchar(128) NOT NULL "
                  "DEFAULT N'',\n  Processo int NOT NULL,\n  InizioSessione datetime NOT NULL,\n  Sessione "
                  "nvarchar(128) NOT NULL DEFAULT N'',\n  DataOra datetime NOT NULL DEFAULT GETDATE(),\n  CONSTRAINT "
                  "PK_Prenotazioni PRIMARY KEY ( IdDispositivo )\n)"),
    "postgresql": ("CREATE TABLE IF NOT EXISTS Prenotazioni (\n  IdDispositivo citext NOT NULL,\n  Host text NOT NULL "
                   "DEFAULT '',\n  Processo integer NOT NULL,\n  InizioSessione timestamptz,\n  Sessione text NOT "
                   "NULL DEFAULT '',\n  DataOra timestamp NOT NULL DEFAULT localtimestamp,\n  CONSTRAINT "
                   "PK_Prenotazioni PRIMARY KEY ( IdDispositivo )\n)"),
    "sqlite": ("CREATE TABLE IF NOT EXISTS Prenotazioni (\n  IdDispositivo TEXT COLLATE NOCASE NOT NULL,\n  Host TEXT "
               "NOT NULL DEFAULT '',\n  Processo INTEGER NOT NULL,\n  InizioSessione TEXT NOT NULL DEFAULT '',\n  "
               "Sessione TEXT NOT NULL DEFAULT '',\n  DataOra TIMESTAMP,\n  CONSTRAINT PK_Prenotazioni PRIMARY KEY "
               "( IdDispositivo )\n)"),
}

# Columns the numbered upgrade steps add, left out of the base tables.
STEP_COLUMNS = {
    "FVCDispositivi": {"IdListino", "IdPagamento", "IdLingua"},
    "FVCClienti": {"EMailPEC", "IdPorto", "GiorniTolleranzaScad"},
    "FVCDocumentiT": {"IdPorto", "Firma"},
}


def create_table(name, spec, server):
    columns, pk, indexes = spec
    lines = []
    for col, kind in cols(columns):
        if col in STEP_COLUMNS.get(name, set()):
            continue
        line = f"  {col} {coltype(kind, server)}"
        if pk and col in pk.split():
            line += " NOT NULL"
        d = coldefault(kind, server)
        if d is not None:
            line += f" DEFAULT {d}"
        lines.append(line)
    if pk:
        lines.append(f"  CONSTRAINT PK_{name} PRIMARY KEY ( {', '.join(pk.split())} )")
    body = ",\n".join(lines)
    out = []
    if server == "sqlserver":
        out.append(f"IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'{name}' AND xtype = 'U' )\n"
                   f"CREATE TABLE {name} (\n{body}\n)")
    else:
        out.append(f"CREATE TABLE IF NOT EXISTS {name} (\n{body}\n)")
    for i, index in enumerate(indexes, 1):
        cols_ = ", ".join(index.split())
        iname = f"IX_{name}_{i}"
        if server == "sqlserver":
            out.append(f"IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'{iname}' )\n"
                       f"CREATE INDEX {iname} ON {name} ( {cols_} )")
        else:
            out.append(f"CREATE INDEX IF NOT EXISTS {iname} ON {name} ( {cols_} )")
    if name in UNIQUE_INDEXES:
        out += unique_index(name, server)
    return out


def add_columns(table, columns, server):
    """New columns of an existing table, each with the kind's default."""
    out = []
    for col, kind in cols(columns):
        d = coldefault(kind, server)
        default = f" DEFAULT {d}" if d is not None else ""
        if server == "sqlserver":
            out.append(f"IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'{table}') AND name = N'{col}' )\n"
                       f"ALTER TABLE {table} ADD {col} {coltype(kind, server)}{default}")
        else:
            out.append(f"ALTER TABLE {table} ADD COLUMN {col} {coltype(kind, server)}{default}")
    return out


def create_view(name, select, server):
    if server == "sqlserver":
        return [f"IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'{name}' AND xtype = 'V' )\nDROP VIEW {name}",
                f"CREATE VIEW {name} AS\n{select}"]
    return [f"DROP VIEW IF EXISTS {name}", f"CREATE VIEW {name} AS\n{select}"]


VIEWS = {
    # Every existing device (the obsolete-data clean-up of the concentrator
    # relies on it) and the data of the device table sent to the concentrator.
    "vFVTavoDispositivi": ("SELECT D.IdDispositivo, D.DsDispositivo, D.IdAgente, D.vUserName, D.vPasswordHash AS vPassword,\n"
                           "  D.PrefissoNuoviClienti, D.FlTipoStampante, D.CartellaDati, D.FlZoomGiacenza, D.FlStorico,\n"
                           "  D.FlFrequenti, D.FlAssegnaLotto, D.FlUtilizzo, D.IdAutomezzo\nFROM FVDispositivi D"),
    "vFVDispositivi": ("SELECT D.IdDispositivo, D.DsDispositivo, D.IdAgente, A.DsAgente, D.IdAutomezzo, M.DsAutomezzo\n"
                       "FROM FVDispositivi D\nLEFT JOIN Agenti A ON A.IdAgente = D.IdAgente\n"
                       "LEFT JOIN FVAutomezzi M ON M.IdAutomezzo = D.IdAutomezzo"),
}
# The banks of customers and suppliers (as in the company's views.sql).
VIEW_BANCHE_CF = "SELECT IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale\nFROM BancheCliFor"
# The devices' view once the agents carry their defaults.
VIEW_DISPOSITIVI_DEFAULT = (
    "SELECT D.IdDispositivo, D.DsDispositivo, D.IdAgente, D.vUserName, D.vPassword,\n"
    "  D.PrefissoNuoviClienti, D.FlTipoStampante, D.CartellaDati, D.FlZoomGiacenza, D.FlStorico,\n"
    "  D.FlFrequenti, D.FlAssegnaLotto, D.FlUtilizzo, D.IdAutomezzo,\n"
    "  A.UT_IdListino AS IdListino, A.UT_IdPagamento AS IdPagamento, A.UT_IdLingua AS IdLingua\n"
    "FROM FVDispositivi D\nLEFT JOIN FVAgenti A ON A.IdAgente = D.IdAgente")
# The same once the devices carry their passwords' hashes: the concentrator
# gets the hash under the column name the devices read.
VIEW_DISPOSITIVI_HASH = VIEW_DISPOSITIVI_DEFAULT.replace("D.vPassword,", "D.vPasswordHash AS vPassword,")


def add_column(table, column, kind, server):
    """One added column with its default, added only when it is missing (the
    step runs again when its row is gone); the base tables carry it too."""
    d = coldefault(kind, server)
    default = f" DEFAULT {d}" if d is not None else ""
    if server == "sqlserver":
        return [f"IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'{table}') AND name = N'{column}' )\n"
                f"ALTER TABLE {table} ADD {column} {coltype(kind, server)}{default}"]
    if server == "postgresql":
        return [f"ALTER TABLE {table} ADD COLUMN IF NOT EXISTS {column} {coltype(kind, server)}{default}"]
    # SQLite has no conditional ALTER TABLE: the upgrade's script runner skips
    # a column the table has already.
    return [f"ALTER TABLE {table} ADD COLUMN {column} {coltype(kind, server)}{default}"]


def key_text(column, kind, tables, server):
    """A text column of existing tables becomes a key text (PostgreSQL only:
    the other servers already store it so)."""
    if server != "postgresql":
        return ["SELECT 1"]
    return [f"ALTER TABLE {t} ALTER COLUMN {column} TYPE {coltype(kind, server)}" for t in tables]


def widen_text(table, column, n, server):
    """A text column made wider (SQL Server only: the other servers' text
    columns have no length)."""
    if server != "sqlserver":
        return ["SELECT 1"]
    return [f"ALTER TABLE {table} ALTER COLUMN {column} nvarchar({n})"]


def add_erp_memos(columns, server):
    """Memo columns of the ERP's own tables, where the table exists and the
    column does not (SQLite: its company tables come from this version's
    dictionary, which has them)."""
    out = []
    for table, column in columns:
        if server == "sqlserver":
            out.append(f"IF OBJECT_ID(N'{table}') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = "
                       f"OBJECT_ID(N'{table}') AND name = N'{column}' )\nALTER TABLE {table} ADD {column} nvarchar(max)")
        elif server == "postgresql":
            out.append(f"ALTER TABLE IF EXISTS {table} ADD COLUMN IF NOT EXISTS {column} citext")
    return out or ["SELECT 1"]


# The columns the device's notes go to on the ERP's documents.
DEVICE_NOTES = ([(t, c) for t in ("BolleCliTeste", "FattureCliTeste", "OrdiniCliTeste", "OfferteCliTeste")
                 for c in ("Note01", "Note02", "Annotazioni")] +
                [("BolleCliRighe", "Note02"), ("OrdiniCliRighe", "Note01"), ("OrdiniCliRighe", "Note02"),
                 ("OfferteCliRighe", "NoteOrdine"), ("OfferteCliRighe", "Note01"), ("OfferteCliRighe", "Note02")])


def drop_indexes(indexes, server):
    """Indexes (name, table) of the module's own tables that cost more than
    they serve, dropped where they are."""
    if server == "sqlserver":
        return [f"IF EXISTS ( SELECT * FROM sysindexes WHERE name = N'{n}' )\nDROP INDEX {n} ON {t}"
                for n, t in indexes]
    return [f"DROP INDEX IF EXISTS {n}" for n, _ in indexes]


def unique_staged_payments(server):
    """The staged payments keyed by device and key: exact copies left by
    earlier releases go first (one of each stays); a key staged with two
    different payments fails the index, and the step runs again at the next
    upgrade once the office has settled them."""
    same = "IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, ImportoAssegno"
    if server == "sqlite":
        delete = (f"DELETE FROM FVTMPIncassiDoc WHERE rowid NOT IN ( SELECT MIN( rowid ) FROM FVTMPIncassiDoc "
                  f"GROUP BY {same}, Note )")
    elif server == "postgresql":
        delete = ("DELETE FROM FVTMPIncassiDoc A USING FVTMPIncassiDoc B WHERE A.ctid > B.ctid AND " +
                  " AND ".join(f"A.{c} IS NOT DISTINCT FROM B.{c}" for c in (same + ", Note").split(", ")))
    else:
        delete = (f"WITH D AS ( SELECT ROW_NUMBER() OVER ( PARTITION BY {same}, LEN( Note ), "
                  f"CAST( Note AS nvarchar(4000) ) ORDER BY ( SELECT 0 ) ) AS N FROM FVTMPIncassiDoc )\n"
                  f"DELETE FROM D WHERE N > 1")
    if server == "sqlserver":
        drop = ("IF EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTMPIncassiDoc_1' )\n"
                "DROP INDEX IX_FVTMPIncassiDoc_1 ON FVTMPIncassiDoc")
    else:
        drop = "DROP INDEX IF EXISTS IX_FVTMPIncassiDoc_1"
    return [delete] + unique_index("FVTMPIncassiDoc", server) + [drop]


def tables(names, catalog, server):
    out = []
    for n in names:
        out += create_table(n, catalog[n], server)
    return out


# The company scripts: file -> statements(server). The views over the ERP's
# own tables (Agenti) come only from numbered steps, whose row is written
# whatever the script did; the date-coded steps that wait for success touch
# the module's own objects only.
def company_scripts(server):
    base_tables = ["FVTavoAgentiDispositivi", "FVDispositivi", "FVAgenti", "FVAgentiCausali", "FVTavoGruppoAgenti",
                   "FVClienti", "FVGruppiClienti", "FVAutomezzi", "FVCategorie", "FVGiriVisite", "FVGiriVisiteT",
                   "FVGiriVisiteD", "FVSchemaDocT", "FVSchemaDocR", "FVMessaggi", "FVAgentiSost", "FVAgentiSostD",
                   "FVTipiImmagine", "FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPClienti",
                   "FVTMPIncassi", "FVTMPIncassiDoc", "FVTMPTavoAgentiRicReintegro", "FVDocumentiElab",
                   "FVIncassiRifiutati", "FVIncassiRifiutatiDoc"]
    agenti_view = ("SELECT A.IdAgente, A.DsAgente, F.IdAutomezzo, F.IdListaArticoli, F.FlTipoGestione, F.FlUtilizzo\n"
                   "FROM FVAgenti F\nINNER JOIN Agenti A ON A.IdAgente = F.IdAgente")
    return {
        "00_TavoServer_TabelleServer.sql": tables(base_tables, COMPANY, server),
        "01_TavoServer_OggettiServer.sql": create_view("vFVTavoDispositivi", VIEWS["vFVTavoDispositivi"], server),
        "20190000_update.sql": tables(["FVListeArticoli", "FVListeArticoliD"], COMPANY, server),
        "20190719_update.sql": create_view("vFVDispositivi", VIEWS["vFVDispositivi"], server),
        "20190724_update.sql": create_view("vFVTavoDispositivi", VIEW_DISPOSITIVI_DEFAULT, server),
        "20190902_update.sql": create_view("vFVTavoAgenti", agenti_view, server),
        "20191213_update.sql": create_view("vFVTavoDispositivi", VIEW_DISPOSITIVI_DEFAULT, server),
        "20200105_update.sql": tables(["FVTavoAgentiTestiEmail"], COMPANY, server),
        "20200130_update.sql": tables(["FVTavoGruppoAgenti", "FVAgentiCausali"], COMPANY, server),
        "20200131_update.sql": create_view("vFVTavoAgenti", agenti_view, server),
        "20200207_update.sql": tables(["FVAgentiCausali"], COMPANY, server),
        "20200227_update.sql": create_view("vFVDispositivi", VIEWS["vFVDispositivi"], server),
        "20200623_update.sql": create_view("vFVDispositivi", VIEWS["vFVDispositivi"], server),
        "20200830_update.sql": create_view("vFVTavoDispositivi", VIEW_DISPOSITIVI_DEFAULT, server),
        "20200831_update.sql": tables(["FVTavoAgentiFirmeDoc"], COMPANY, server),
        "20201010_update.sql": tables(["FVTavoTipoStampanti", "FVTavoKitProdottiT", "FVTavoKitProdottiR"], COMPANY,
                                      server),
        "20201111_update.sql": tables(["FVTavoTracciatiStampa"], COMPANY, server),
        "20210218_update.sql": tables(["FVTavoAgentiVendibilita", "FVTavoAgentiArtVen"], COMPANY, server),
        "20210831_update.sql": tables(["FVTavoListiniUM"], COMPANY, server),
        "20220630_update.sql": create_view("vFVTavoDispositivi", VIEW_DISPOSITIVI_DEFAULT, server),
        "20220720_update.sql": tables(["FVTavoListiniUM"], COMPANY, server),
        "20220830_update.sql": create_view("vFVTavoDispositivi", VIEW_DISPOSITIVI_DEFAULT, server),
        "20230623_update.sql": tables(["FVTavoDocumentiT_Log", "FVTavoDocumentiR_Log", "FVTavoDocumentiD_Log"],
                                      COMPANY, server),
        "20231001_update.sql": tables(["FVTavoKitProdottiT", "FVTavoKitProdottiR"], COMPANY, server),
        "20240201_update.sql": tables(["FVTavoDocumentiD_Log"], COMPANY, server),
        "20240301_update.sql": tables(["FVTavoAgentiFirmeDoc"], COMPANY, server),
        "20240307_update.sql": tables(["FVTavoAgentiTestiEmail"], COMPANY, server),
        "20240326_update.sql": tables(["FVAutomezzi"], COMPANY, server),
        "20240613_update.sql": tables(["FVTavoListiniUM"], COMPANY, server),
        "20261217_update.sql": tables(["FVTavoImportati"], COMPANY, server),
        "20261218_update.sql": add_column("FVCategorie", "IdCategoriaFVRif", "T8", server),
        "20261219_update.sql": fn_tavo_clienti(server),
        # One column per step: the upgrade skips a step whose column exists.
        "20261220_update.sql": add_columns("FVAgenti", "UT_IdTesto:T8", server),
        "20261221_update.sql": add_columns("FVAgenti", "UT_FlAutomezzo:S", server),
        "20261222_update.sql": key_text("ID", "K60", ["FVTavoDocumentiT_Log", "FVTavoDocumentiR_Log",
                                                      "FVTavoDocumentiD_Log"], server),
        # The rows' and details' logs are written at every receive and read
        # only by hand: their ID index was a sixth of the receive's log on
        # SQLite and two fifths on PostgreSQL. The heads' log keeps its own.
        "20261223_update.sql": drop_indexes([("IX_FVTavoDocumentiR_Log_1", "FVTavoDocumentiR_Log"),
                                              ("IX_FVTavoDocumentiD_Log_1", "FVTavoDocumentiD_Log")], server),
        "20261224_update.sql": add_columns("FVDispositivi", "vPasswordHash:T128", server),
        "20261225_update.sql": create_view("vFVTavoDispositivi", VIEW_DISPOSITIVI_HASH, server),
        # What tells apart two items a device sent under one key.
        "20261226_update.sql": add_columns("FVTavoImportati", "Contenuto:T255", server),
        "20261227_update.sql": add_erp_memos(DEVICE_NOTES, server),
        "20261228_update.sql": tables(["FVIncassiRifiutati", "FVIncassiRifiutatiDoc"], COMPANY, server),
        # The banks of customers and suppliers, once their table exists (the
        # step before brings it from its descriptor).
        "20270103_update.sql": create_view("vBancheCF", VIEW_BANCHE_CF, server),
        # The password's keyed digest beside its hash.
        "20270107_update.sql": add_columns("FVDispositivi", "vPasswordImpronta:T64", server),
        # Each refused collection gets the payment it came with on its own row,
        # copied from the payments' table the earlier release kept.
        "20270108_update.sql": add_columns("FVIncassiRifiutati", REFUSED_PAYMENT_COLUMNS, server) +
                               [REFUSED_PAYMENTS_MOVE],
        # One staged payment per device and key.
        "20270115_update.sql": unique_staged_payments(server),
        # The rows of the imported documents.
        "20270116_update.sql": tables(["FVTavoImportatiRighe"], COMPANY, server),
    }


# The refused collections of an earlier release point at their payment by
# device and payment key; the payment's columns are copied onto each of them
# once (a row that has its payment's date already is left alone).
REFUSED_PAYMENTS_MOVE = (
    "UPDATE FVIncassiRifiutati SET\n" +
    ",\n".join(f"  {c} = ( SELECT D.{c} FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = "
                f"FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )"
                for c in ("IdConto", "NumDocIncasso", "DataIncasso", "ImportoAssegno", "Note")) +
    "\nWHERE DataIncasso IS NULL AND EXISTS ( SELECT 1 FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = "
    "FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )")


# fnFV_TavoClienti( agent, date ) -> ( IdConto, IdDestinazione ): the mobile
# customers and destinations (FVClienti rows in use) of an agent on a date.
# A row belongs to the agent of its destination (Destinazioni.IdAgente1, when
# the destination has one) or else to the customer's (Clienti.IdAgente1).
# On the date the agent also gets the rows of every agent it replaces
# (FVAgentiSost with IdAgenteA = agent and the date within DataInizio ..
# DataFine, compared by day): all the replaced agent's rows with
# FlTuttiClienti 1, else the chosen rows of FVAgentiSostD. Each row once;
# a row whose customer or destination no longer exists is nobody's.
# SQLite has no stored functions: there it is a table-valued function of the
# program, registered on each connection, over the same query.
FN_TAVO_CLIENTI_BODY = {
    "sqlserver": ("@IdAgente", "CAST( @Data AS date )", "CAST( {} AS date )", "N''"),
    "postgresql": ("pAgente", "CAST( pData AS date )", "CAST( {} AS date )", "''"),
}


def fn_tavo_clienti_select(server):
    agente, giorno, cast, vuoto = FN_TAVO_CLIENTI_BODY[server]
    owner = (f"COALESCE( NULLIF( D.IdAgente1, {vuoto} ), C.IdAgente1 )")
    joins = ("  LEFT JOIN Clienti C ON C.IdConto = F.IdConto\n"
             "  LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto\n"
             "    AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0\n")
    # A row whose customer or destination is gone belongs to nobody.
    known = " AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )"
    period = (f"{giorno} >= {cast.format('S.DataInizio')} AND {giorno} <= {cast.format('S.DataFine')}")
    return (f"SELECT F.IdConto, F.IdDestinazione\n  FROM FVClienti F\n{joins}"
            f"  WHERE F.FlUtilizzo = 0 AND {owner} = {agente}{known}\n"
            f"UNION\n"
            f"SELECT F.IdConto, F.IdDestinazione\n  FROM FVAgentiSost S\n  INNER JOIN FVClienti F ON F.FlUtilizzo = 0\n"
            f"{joins}"
            f"  WHERE S.IdAgenteA = {agente} AND S.FlTuttiClienti = 1 AND {period}\n"
            f"    AND {owner} = S.IdAgenteDa{known}\n"
            f"UNION\n"
            f"SELECT F.IdConto, F.IdDestinazione\n  FROM FVAgentiSost S\n"
            f"  INNER JOIN FVAgentiSostD SD ON SD.KSostituzione = S.KSostituzione\n"
            f"  INNER JOIN FVClienti F ON F.IdConto = SD.IdConto AND F.IdDestinazione = SD.IdDestinazione\n{joins}"
            f"  WHERE S.IdAgenteA = {agente} AND COALESCE( S.FlTuttiClienti, 0 ) = 0 AND {period}\n"
            f"    AND F.FlUtilizzo = 0 AND C.IdConto IS NOT NULL{known}")


def fn_tavo_clienti(server):
    if server == "sqlserver":
        return ["IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'fnFV_TavoClienti' )\n"
                "DROP FUNCTION fnFV_TavoClienti",
                "CREATE FUNCTION fnFV_TavoClienti ( @IdAgente nvarchar(3), @Data datetime )\nRETURNS TABLE\nAS\n"
                "RETURN (\n" + fn_tavo_clienti_select(server) + "\n)"]
    if server == "postgresql":
        return ["DROP FUNCTION IF EXISTS fnFV_TavoClienti( citext, timestamp )",
                "CREATE FUNCTION fnFV_TavoClienti( pAgente citext, pData timestamp )\n"
                "RETURNS TABLE ( IdConto citext, IdDestinazione smallint ) AS $$\n"
                "#variable_conflict use_column\nBEGIN\n  RETURN QUERY\n" + fn_tavo_clienti_select(server) +
                ";\nEND\n$$ LANGUAGE plpgsql STABLE"]
    # SQLite: the program's table-valued function; the step only records itself.
    return ["SELECT 1"]


CONC_ORDER = ["FVCDispositivi", "FVCDocumentiT", "FVCDocumentiR", "FVCDocumentiD", "FVCClienti", "LogExport",
              "TavoLogImportExport", "FVCConfigurazioneWS", "FVCConfigurazioneDispositivo"] + list(CONC_REPL)


def concentrator_creation(server):
    out = []
    for n in CONC_ORDER:
        out += create_table(n, CONCENTRATOR[n], server)
    out.append(PRENOTAZIONI[server])
    proc = os.path.join(os.path.dirname(os.path.abspath(__file__)), "procedures", server + ".sql")
    if os.path.exists(proc):
        with open(proc, encoding="utf-8") as f:
            text = f.read()
        out += [s.strip("\n") for s in (text if text.endswith("\n") else text + "\n").split("\nGO\n") if s.strip()]
    return out


def concentrator_scripts(server):
    # The device reservation procedures come with the creation script
    # (procedures/<server>.sql; SQLite's are C++ procedures of the connection).
    t = lambda names: tables(names, CONCENTRATOR, server)
    return {
        "20190000_update.sql": t(["FVCListini", "FVCTipiListino"]),
        "20200130_update.sql": t(["FVCConfigurazioneDispositivo", "FVCConfigurazioneWS", "FVCAgentiCausali"]),
        "20200207_update.sql": t(["FVCScadenze", "FVCCausali"]),
        "20200830_update.sql": t(["FVCAliquoteIva"]),
        "20201010_update.sql": t(["FVCTavoTipoStampanti", "FVCTavoKitProdottiT", "FVCTavoKitProdottiR"]),
        "20201111_update.sql": t(["FVCTavoAgentiVendibilita", "FVCTavoAgentiArtVen"]),
        "20210831_update.sql": t(["FVCTavoListiniUM"]),
        "20220630_update.sql": t(["FVCListini"]),
        "20220720_update.sql": t(["FVCTipiListino"]),
        "20231001_update.sql": t(["FVCTavoKitProdottiT", "FVCTavoKitProdottiR"]),
        "20231108_update.sql": t(["FVCDispositivi"]),
        "20240202_update.sql": t(["TavoLogImportExport", "LogExport"]),
        "20240301_update.sql": t(["FVCTavoTracciatiStampa"]),
        "20240307_update.sql": t(["FVCTavoAgentiTestiEmail"]),
        "20240326_update.sql": t(["FVCAutomezzi"]),
        "20240612_update.sql": t(["FVCUnitaMisura", "FVCArticoli"]),
        "20261224_update.sql": widen_text("FVCDispositivi", "vPassword", 128, server),
    }


def write(path, statements, header):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"-- {header}\n-- Written by custom/generate_scripts.py: edit the generator, not this file.\n")
        for s in statements:
            f.write(s + "\nGO\n")


def main():
    root = os.path.dirname(os.path.abspath(__file__))
    for server in SERVERS:
        mobile = os.path.join(root, server, "Mobile")
        for name, st in company_scripts(server).items():
            write(os.path.join(mobile, "DittaScript", name), st, f"Company database, {name} ({server})")
        for name, st in concentrator_scripts(server).items():
            write(os.path.join(mobile, "ConcentratoreScript", name), st, f"Concentrator, {name} ({server})")
        write(os.path.join(mobile, "TavoServer_DBConcentratore.sql"), concentrator_creation(server),
              f"Concentrator database creation ({server})")


if __name__ == "__main__":
    main()
