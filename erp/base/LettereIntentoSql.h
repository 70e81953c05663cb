#pragma once
// The statements of the declarations of intent, written once for every
// server: values are bound parameters, the year of a date is bound as Anno.

#include <QString>

namespace lettereintento {

// Customer (Data, IdConto, Anno) and supplier (+ FlDogana) declarations
// valid at a date; every column, in letter order.
QString SqlControllaLettIntentoCli();
QString SqlControllaLettIntentoFor();
// COUNT of the valid declarations (IdContoTp, IdConto, DataDoc, Anno, FlDogana).
QString SqlCheckLettIntento();
// FlTipoOperazione, Importo of a declaration (KLettera).
QString SqlLettIntento();
// Counts (column Conta) of the unposted documents using a single-operation
// declaration, one per document kind.
QString SqlCheckIntentoOpSpec();
// The amounts used by the customer's / supplier's documents (FlTipoDoc,
// KOrdiniCliT / KOrdiniForT, Klettera, FlTipoEvasione, ImportoAss).
QString SqlLeggiDocIntento();
QString SqlLeggiDocIntentoF();
// The export rows of an order (KTesta) and the rows fulfilling an order row (KOrdineR).
QString SqlLeggiRigheOrdini();
QString SqlLeggiRigheOrdiniFor();
QString SqlLeggiDocOrdini();
QString SqlLeggiDocOrdiniFor();
// The expense totals of an open order (KOrdineT).
QString SqlLeggiSpeseOrdiniIntento();
QString SqlLeggiSpeseOrdiniIntentoFor();
// The declarations of an account with an exemption, not of a period
// (IdContoTp, IdConto, DataDoc, Anno, IdEsenzione).
QString SqlCercaLettereIntento();
// The same without the exemption, for the simulation (IdContoTp, IdConto, DataDoc, Anno).
QString SqlCercaLettIntento();
// IdIva, Imponibile of the VAT totals of a document (KTesta); empty for a
// type without totals.
QString SqlTotaliIvaDocumento(int FlTipoDocumento, bool FlFattDef);
// The list of the selection dialog (IdContoTp, IdConto, DataDoc, FlDogana, Anno).
QString SqlSelLettIntento();
// The pending documents of the simulation (IdConto, IdEsenzione,
// FlDataDaNulla, DataDa, FlDataANulla, DataA).
QString SqlLeggiDdtC();
QString SqlLeggiOrdiniC();
QString SqlLeggiDdtF();
QString SqlLeggiOrdiniF();

}  // namespace lettereintento
