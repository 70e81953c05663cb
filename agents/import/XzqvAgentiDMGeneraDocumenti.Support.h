#pragma once
// Helpers the engine's step files share: the datasets bound to the company
// connection, the configuration store, reads and writes of the current
// record's fields, and the exception frame of a step.

#include "agents/import/ImportSupport.h"
#include "erp/base/BusinessRecords.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XDatabase.h"

#include <QString>
#include <QVariant>
#include <functional>

class QObject;
class TDataSet;
class TXField;
class TXZT4Config;
class TDMIBase;
class TDMIBbas;
class TDMISBas;
class TDMISVen;
class TDMISOrc;
class TDMISOfc;
class TDMIBMag;
class TDMIBPra;
class TXlkTable;
class TFXzqvAgentiDMGeneraDocumenti;

namespace generadoc {

// Points the closed datasets among the children of `module` at `db` (null:
// the session's "GlobalDatabase").
void CollegaDataset(QObject* module, TXDatabase* db);

// The program's configuration store, else one of the engine's own on `db`
// (read anew by each InitVariabiliCFG).
TXZT4Config& Configurazione(TXDatabase& db);
void RinnovaConfigurazione();

// The business modules the steps call (raise when the program has not made them).
TDMIBase& Base();
TDMIBbas& Bbas();
TDMISBas& SBas();
TDMISVen& SVen();
TDMISOrc& SOrc();
TDMISOfc& SOfc();
TDMIBMag& BMag();
TDMIBPra& BPra();

// The field of the current record; raises "Campo <name> non trovato" when missing.
TXField* Campo(TDataSet* ds, const QString& nome);
bool HaCampo(TDataSet* ds, const QString& nome);

// Reads (texts and numbers: framework/data/XFieldReads.h): a missing field
// or a null reads day 0.
DayNumber Giorno(TDataSet* ds, const QString& nome);

// Writes (the field must exist); a day 0 stores an empty date.
void SetTesto(TDataSet* ds, const QString& nome, const QString& valore);
void SetIntero(TDataSet* ds, const QString& nome, int valore);
void SetValore(TDataSet* ds, const QString& nome, long double valore);
void SetGiorno(TDataSet* ds, const QString& nome, DayNumber giorno);
// Writes only when the field exists.
void SetTestoSeEsiste(TDataSet* ds, const QString& nome, const QString& valore);
void SetInteroSeEsiste(TDataSet* ds, const QString& nome, int valore);
// Copies one field by name from `da` to `a` (both must hold it).
void CopiaValore(TDataSet* da, const QString& campoDa, TDataSet* a, const QString& campoA);

// Puts the dataset in edit unless it is already in insert or edit.
void InModifica(TDataSet* ds);
// Whether the dataset is in insert or edit.
bool InInserimentoOModifica(TDataSet* ds);

// Runs `corpo` in a step's exception frame: an ordinary exception shows its
// text as a warning and answers false; the silent abort passes through.
bool Passo(const std::function<bool()>& corpo);

// Whether a field counts as not filled: an empty text, a number 0 (6
// decimals for a decimal), a date not set.
bool CampoVuoto(TXField* f);
// The head-completion default of one field by its data type: when the head's
// field is not filled, the destination's value of the same name (when the
// destination is given and holds one), then the counterpart's. An exemption
// copied from a record whose declaration of intent `esenzioneValida` refuses
// is cleared again before the next record is tried.
void AssegnaValoreDefault(TDataSet* testa, const QString& campo, TDataSet* destinazione, TDataSet* controparte,
                          const std::function<bool(TDataSet*)>& esenzioneValida);

// A head without an exchange rate takes the day's: read for a foreign
// currency, 1 for the company's own.
void CambioTesta(TDataSet* dsTesta, DayNumber data);
// Warns "Causale documento non valida <X>" through `errore` when the head's
// causal is empty or not among `causali`.
void ControllaCausale(TDataSet* dsTesta, TXlkTable* causali, const std::function<void(const QString&)>& errore);

// "dd/mm/yyyy" of a day number.
QString TestoGiorno(DayNumber giorno);

// A text as a Unicode SQL literal of the connection's dialect.
QString Letterale(TXDatabase& db, const QString& testo);

// The application's decimals of a number format.
inline int Decimali(TFormatoNumero f) { return FormatiApplicazione().GetDecimali(f); }

// The head and row steps the document kinds share: those of offers and
// orders are defined with them, those of delivery notes and invoices with
// the delivery notes.
QString NumeraDocumento(int Tipo, TDataSet* dsTesta, TDataSet* dsProto);
void CausaleDefault(TDataSet* dsTesta, TXlkTable* controparti, const QString& campoControparte,
                    const QString& nomeDefault);
void ControllaConto(TDataSet* dsTesta, const QString& campo, const QString& campoTp, const QString& messaggio,
                    const std::function<void(const QString&)>& errore, int flagTest = 8);
void ControllaNumero(TDataSet* dsTesta, TXlkTable* esistenti, const std::function<void(const QString&)>& errore);
void ControllaDataMagazzino(TDataSet* dsTesta, const std::function<void(const QString&)>& errore);
void TipoClienteFatturazione(TDataSet* dsTesta);
void DataTrasporto(TDataSet* dsTesta);
void ControllaDataTrasporto(TDataSet* dsTesta, const std::function<void(const QString&)>& errore);
void ControllaMagazzinoSpedizione(TXDatabase& db, int tipoDoc, TDataSet* dsTesta, TDataSet* dsRigo,
                                  const std::function<void(const QString&)>& informazione);
void ControllaPartita(TDataSet* dsRigo, const QString& causaleMaga, const std::function<void(const QString&)>& errore);
bool CompletaRigoVendita(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo, int magSpedizione, bool dsEstesa,
                         int tipoRigoPS, const QString& campoNote);
void DateCompetenzaRigo(int gesDateComp, TDataSet* dsTesta, TDataSet* dsRigo);
bool MovimentaRigo(TFXzqvAgentiDMGeneraDocumenti& engine, int Tipo, TDataSet* dsTesta, TDataSet* dsRigo,
                   bool flDettCosti);

}  // namespace generadoc
