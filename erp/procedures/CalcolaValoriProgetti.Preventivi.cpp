// The project valuation's estimate: estimated costs by price, standard cost
// or production structure, estimated revenues from the quotations, and the
// project's production cost sheet.
#include "erp/procedures/CalcolaValoriProgetti.h"

#include "erp/stock/DMI_SDba.h"

void TXCalcolaValoriProgetti::CalcolaPreventivoCosti() {}
void TXCalcolaValoriProgetti::AssegnaValorePreventivo(TParamAssegnaValoriProduzione&) {}
void TXCalcolaValoriProgetti::CalcolaPreventivoDaProduzione() {}
int TXCalcolaValoriProgetti::TrovaAlternativaProgetto(const QString&, const QString&) { return 0; }
void TXCalcolaValoriProgetti::SalvaValoriSchedaProgetto(TValorizzaDB_Parametri&) {}
void TXCalcolaValoriProgetti::CalcolaPreventivoRicavi() {}
