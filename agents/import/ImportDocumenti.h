#pragma once
// The document import's own parts (not a public interface): the table of the
// device's document types, the engine's steps of one kind behind one small
// class, and the state of the document being built, which the head walk and
// the row procedure share.

#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/CodiciDocumento.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TFXzqvAgentiDMElaborazioni;
class TFXzqvAgentiDMCustom;
class TXZT4Config;
class TXClientTable;
class TXDatabase;
class TFXzqvAgentiDMGeneraDocumenti;

namespace importdocumenti {

// The fee-rows module of one call with the fee links of the document.
class ModuloRae;
struct ModuloRaeDeleter {
  void operator()(ModuloRae* m) const;
};

// Device document types the import builds (0, 1, 2, 4, 401 to 405).
struct TipoDocumento {
  int tipo = -1;
  QString nomeDispositivo;  // "Ddt", "Fattura", ...
  QString nomeMotore;       // "Ddt", "Fattura", "Ordine", "Offerta", "Mov. magazzino"
  QString parola;           // kind word of the messages: "DDT", "fattura", ... "magazzino"
  int kind = -1;            // the engine's kind: 0, 1, 2, 4 or 99
  QString tabellaTesta;     // ERP head table (empty for movements: not numbered by the device)
  QString chiaveTesta;      // head key field, empty for movements
  QString chiaveRigo;       // row key field
  QString campoQuantita;
  QString campoQuantita2;
  bool Movimento() const { return kind == tipodoc::kMovimentoMagazzino; }
  bool Documento() const { return kind >= 0 && kind != tipodoc::kMovimentoMagazzino; }
};

// The row of the table for a device type; null outside it.
const TipoDocumento* CercaTipo(int tipo);
// The device name of a type ("Ddt" ...), empty outside the table.
QString NomeDispositivo(int tipo);

// The engine the import drives is the engine's Instance; a test may put an
// engine of its own in its place (null: Instance again).
void SetEngineOverride(TFXzqvAgentiDMGeneraDocumenti* engine);

// The engine's steps of one kind, and its datasets for that kind. Obtained
// per document: it takes the engine's Instance and runs InitVariabiliCFG.
class MotoreDocumento {
 public:
  // `standard`: the ERP's standard engine (TDMIGeneraDocumenti) instead of the agents'.
  MotoreDocumento(const TipoDocumento& tipo, TXDatabase& database, bool standard = false);
  ~MotoreDocumento();
  MotoreDocumento(const MotoreDocumento&) = delete;
  MotoreDocumento& operator=(const MotoreDocumento&) = delete;

  TDataSet* Testa() const;
  TDataSet* Righe() const;
  TDataSet* Protocollo() const;
  TDataSet* Dettagli() const;
  // Every dataset of the kind (head, rows, details, numbering) empty and
  // open: reopened (the structure read again) when `riapri` or when on
  // another connection, else only emptied.
  void RiapriTabelle(bool riapri);
  // Cancels pending edits and closes them (after a failure).
  void ChiudiTabelle();

  bool CompletaTesta(TDataSet* testa, QString& rifDoc);
  bool ControllaTesta(TDataSet* testa);
  bool CompletaRigo(TDataSet* testa, TDataSet* rigo);
  bool ControllaRigo(TDataSet* testa, TDataSet* rigo);
  bool AggiornaDatiDettagli(TDataSet* testa, TDataSet* rigo, TDataSet* dettaglio);
  bool AggiornaDatiRighe(TDataSet* testa, TDataSet* rigo);
  bool AggiornaDatiTesta(TDataSet* testa);

 private:
  TFXzqvAgentiDMGeneraDocumenti& m() const;
  const TipoDocumento& tipo_;
  TXDatabase& database_;
  TFXzqvAgentiDMGeneraDocumenti* engine_ = nullptr;
};

// Per-call values of the document import.
struct ValoriChiamata {
  int magazzinoCentrale = 0;
  int magazzinoOrdini = 0;
  int magazzinoScarti = 0;
  int flAnnotazioni = 0;
  bool agentiRigo = false;  // FlAgentiRigo and FlProvvRigo of BPRA 01
  int tipoRigoRae = 0;
  int tipoRigoResoScarto = 0;
  QString idTipoRicavo, idContoRicavo;
  bool noteFatturaDaDdt = false;     // FlImportaNoteFAT of SFVT 01
  bool noteDdtDaOrdine = false;      // FlIImportaNoteDDT of SFVR 01
  bool noteFatturaDaOrdine = false;  // FlImportaNoteFAT of SFVR 01
  bool gesMatricole = false;
  bool dettagliDdt = false, dettagliFattura = false, dettagliOrdine = false;
  QString lottoBase, varianteBase;
  long double maxAbbuono = 0;
};

// The document being built: what the head walk and the row procedure share.
struct DocumentoInCorso {
  const TipoDocumento* tipo = nullptr;
  int tipoDispositivo = -1;
  int kTesta = 0;
  QString nomeDispositivo, riferimento, rifDoc;
  int magazzinoAutomezzo = 0;
  bool raeApplicabile = false;
  bool controlloDurata = false;
  int classeDurata = 0;
  int contatoreRighe = 0;
  MotoreDocumento* motore = nullptr;
  TDataSet* testa = nullptr;
  // " da " + device name in lower case + " <" + reference + ">".
  QString Origine() const { return QStringLiteral(" da ") + nomeDispositivo.toLower() + QStringLiteral(" <") + riferimento + QLatin1Char('>'); }
  // Engine name + " " + RifDoc.
  QString Motore() const { return tipo->nomeMotore + QLatin1Char(' ') + rifDoc; }
};

// The next row order number: (Ceil(n / 1024) + 1) * 1024.
int ProssimoNumOrdine(int contatore);

// One call of the document import for one device.
class ImportatoreDocumenti {
 public:
  // `standard`: the ERP's standard import (DMI_SFvb.h) on the standard
  // engine: no restock skip, no customer and duplicate checks, no fee rows,
  // customisation or serial numbers, only the head's `Note`, the vehicle
  // always the agent's, a document without rows left staged, the standard
  // down payment and the standard details of a row.
  ImportatoreDocumenti(TFXzqvAgentiDMElaborazioni& modulo, const QString& dispositivo, const QString& agente,
                       bool standard = false);
  ~ImportatoreDocumenti();
  bool Esegui();

 private:
  enum class Esito { Importato, Saltato, Scartato };
  void leggiValoriChiamata();
  // One staged head; raises on a failure (the caller rolls back).
  Esito importaTesta(int kTesta);
  // Removes a discarded staged document in a transaction of its own.
  void scarta(int kTesta);
  // The customer dialog of an interactive run: the chosen code, or empty.
  QString chiediCliente();
  void costruisciDocumento(const QString& idClienteScelto, const QString& causaleAgente, bool numerazioneDispositivo);
  void caparra();
  // The row procedure and its parts.
  void importaRigo();
  void dettagliRigo(const QString& idProdotto, bool lotti, bool varianti, bool articoloTrovato);
  void contropartita(const QString& idProdotto, bool lotti, bool varianti, bool articoloTrovato);
  // Fee rows and their links (the fee-rows module of the call).
  void righeRae();
  void apriRiferimentiRae();
  void salvaRiferimentiRae();
  void chiudiRiferimentiRae();
  // The fee-rows and customisation modules live for the call.
  void creaModuliChiamata();
  void liberaModuliChiamata();
  void messaggio(const QString& testo);
  // Closes the lookups of rows the import writes; `tutte`: every lookup the
  // import reads (at the start and end of the call, after a failure).
  void chiudiLookup(bool tutte);
  void riapriTabelleProprie();
  void chiudiTabelleProprie();

  void dettagliRigoStandard(const QString& idProdotto, bool lotti, bool varianti, bool articoloTrovato);
  void caparraStandard();

  TFXzqvAgentiDMElaborazioni& m_;
  QString dispositivo_, agente_;
  bool standard_ = false;
  ValoriChiamata v_;
  DocumentoInCorso d_;
  std::unique_ptr<MotoreDocumento> motore_;
  // Kinds whose engine tables this call has opened once: later documents
  // only empty them.
  QList<int> tipiAperti_;
  bool tabelleProprieAperte_ = false;
  // Tables of the import's own (lots, serial numbers).
  TXClientTable* lotti_ = nullptr;
  TXClientTable* matricole_ = nullptr;
  TFXzqvAgentiDMCustom* custom_ = nullptr;
  std::unique_ptr<ModuloRae, ModuloRaeDeleter> rae_;
  // Handed to the closing lists once the document is committed.
  std::vector<std::function<void()>> dopoCommit_;
  QString ragioneSocialeCliente_;
};

}  // namespace importdocumenti
