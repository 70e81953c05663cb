#pragma once
// The document import's own parts (not a public interface): the table of the
// device's document types, the engine's steps of one kind behind one small
// class, and the state of the document being built, which the head walk and
// the row procedure share.

#include "agents/import/ImportRegister.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/CodiciDocumento.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

// The engine an import drives: its Instance (the agents' or the standard one).
using IstanzaMotore = TFXzqvAgentiDMGeneraDocumenti* (*)();

// The engine's steps of one kind, and its datasets for that kind. Obtained
// per document: it takes the engine's Instance (unless a test put one in its
// place) and runs InitVariabiliCFG.
class MotoreDocumento {
 public:
  MotoreDocumento(const TipoDocumento& tipo, TXDatabase& database, IstanzaMotore istanza);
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
  QString Origine() const {
    return QStringLiteral(" da ") + nomeDispositivo.toLower() + QStringLiteral(" <") + riferimento + QLatin1Char('>');
  }
  // Engine name + " " + RifDoc.
  QString Motore() const { return tipo->nomeMotore + QLatin1Char(' ') + rifDoc; }
};

// The article of a staged row, as the articles' lookup found it.
struct ArticoloRigo {
  bool trovato = false;
  bool lotti = false, varianti = false;
  int durata = 0;
  QString imballo, imballo2, imballo3;
};

// What the closing lists hear of a document once it is committed: its down
// payment, then the document itself. Filled while the document is built,
// handed over after the commit, dropped when the document rolls back.
struct ConsegneDopoCommit {
  std::optional<TRStampaIncasso> incasso;
  struct Documento {
    QString agente, dispositivo, ragioneSociale;
    int tipo = -1;
    TDataSet* staged = nullptr;  // the staged head (still the current record)
    TDataSet* testa = nullptr;   // the generated head
  };
  std::optional<Documento> documento;
};

// The next row order number: (Ceil(n / 1024) + 1) * 1024.
int ProssimoNumOrdine(int contatore);

// One call of the document import for one device: the walk over the staged
// heads and the steps both imports share. What the two imports do
// differently are the protected steps below, answered by
// ImportatoreDocumentiAgenti and ImportatoreDocumentiStandard.
class ImportatoreDocumenti {
 public:
  virtual ~ImportatoreDocumenti();
  bool Esegui();

 protected:
  ImportatoreDocumenti(TFXzqvAgentiDMElaborazioni& modulo, const QString& dispositivo, const QString& agente);
  enum class Esito { Importato, Saltato, Scartato };

  // ---- the steps where the two imports differ
  // The engine's Instance the documents go through.
  virtual IstanzaMotore istanzaMotore() const = 0;
  // The per-call values this import leaves out, after the shared read.
  virtual void valoriPropri() = 0;
  // The modules that live for the call (fee rows, customisation), if any.
  virtual void creaModuliChiamata() = 0;
  // A staged type the import passes over without a word.
  virtual bool tipoSaltato(int tipo) const = 0;
  // A staged document without rows (its message already shown).
  virtual Esito senzaRighe(int kTesta) = 0;
  // The customer of the staged head: an answer ends the document there;
  // `idClienteScelto` gets the code chosen in the dialog.
  virtual std::optional<Esito> controllaCliente(int tipo, const QString& nomeRif, QString& idClienteScelto) = 0;
  // The device's number already in the head table: an answer ends the document there.
  virtual std::optional<Esito> controllaNumeroDispositivo(const QString& nomeRif, const ImportedItem& item,
                                                          bool numerazioneDispositivo) = 0;
  // Whether the row-version field is left alone when the dates lose their time.
  virtual bool saltaRowVersion() const = 0;
  // The head's notes beyond "Note".
  virtual void noteAggiuntive(TDataSet* H, TDataSet* T) = 0;
  // The vehicle whose warehouse the document moves.
  virtual QString automezzoDocumento(const QString& automezzoAgente, const QString& automezzoStaged) const = 0;
  // Whether the customer's fee rows apply to this document.
  virtual bool raeApplicabile(bool clienteTrovato, int flGesRae) const = 0;
  // The staged vehicle kept on a delivery note's or invoice's head.
  virtual void automezzoDispositivo(TDataSet* H, const QString& automezzoStaged) = 0;
  // The down payment of the head, when it has one.
  virtual void acconto() = 0;
  // What the head takes after the engine checked it.
  virtual void dopoControlloTesta() = 0;
  // The device's signature for the generated head.
  virtual void archiviaFirma() = 0;
  // Whether the document joins the register of processed device numbers.
  virtual bool registraNumeroElaborato() const = 0;
  // The closing list of documents hears of this one (after the commit).
  virtual void consegnaDocumento() = 0;
  // An article the company lacks: true when the row is left out.
  virtual bool articoloAssente(const QString& prodotto) = 0;
  // The row's own values beyond the shared copy, before the engine completes it.
  virtual void rigoPrimaDelMotore(TDataSet* W, const ArticoloRigo& articolo) = 0;
  // The row's own values after the engine checked it.
  virtual void rigoDopoControllo(TDataSet* R, TDataSet* W) = 0;
  // The row's detail quantities (lots, variants).
  virtual void dettagliRigo(const QString& idProdotto, ArticoloRigo articolo) = 0;

  // ---- shared steps
  // A field copied by name when both sides have it.
  static void copia(TDataSet* da, const QString& campoDa, TDataSet* a, const QString& campoA);
  void messaggio(const QString& testo);
  // Removes a discarded staged document in a transaction of its own.
  void scarta(int kTesta);
  // The article of a product as the articles' lookup finds it.
  ArticoloRigo articoloRigo(const QString& prodotto);
  // Runs the detail step of the engine for the current detail; raises on a refusal.
  void aggiornaDettaglio(TDataSet* H, TDataSet* W, TDataSet* D);
  // The base lot of a product, made when the company lacks it (a refusal aborts).
  void lottoMancante(const QString& idProdotto, const QString& lotto);

  TFXzqvAgentiDMElaborazioni& m_;
  QString dispositivo_, agente_;
  ValoriChiamata v_;
  DocumentoInCorso d_;
  // Tables of the import's own (lots, serial numbers).
  TXClientTable* lotti_ = nullptr;
  TXClientTable* matricole_ = nullptr;
  // The modules of the call (the agents' import only).
  TFXzqvAgentiDMCustom* custom_ = nullptr;
  std::unique_ptr<ModuloRae, ModuloRaeDeleter> rae_;
  ConsegneDopoCommit consegne_;
  QString ragioneSocialeCliente_;

 private:
  void leggiValoriChiamata();
  // One staged head; raises on a failure (the caller rolls back).
  Esito importaTesta(int kTesta);
  void costruisciDocumento(const QString& idClienteScelto, const QString& causaleAgente, bool numerazioneDispositivo);
  // The closing lists hear of the committed document.
  void consegnaDopoCommit();
  // The row procedure and its parts.
  void importaRigo();
  void contropartita(const ArticoloRigo& articolo);
  // Fee rows and their links (the fee-rows module of the call).
  void righeRae();
  void apriRiferimentiRae();
  void salvaRiferimentiRae();
  void chiudiRiferimentiRae();
  void liberaModuliChiamata();
  // Closes the lookups of rows the import writes; `tutte`: every lookup the
  // import reads (at the start and end of the call, after a failure).
  void chiudiLookup(bool tutte);
  void riapriTabelleProprie();
  void chiudiTabelleProprie();

  std::unique_ptr<MotoreDocumento> motore_;
  // Kinds whose engine tables this call has opened once: later documents
  // only empty them.
  QList<int> tipiAperti_;
  bool tabelleProprieAperte_ = false;
};

// The agents' import of a device's documents: restock requests passed over,
// the customer and duplicate checks, fee rows, customisation and serial
// numbers, both notes, the device's vehicle, its signature and the closing
// lists.
class ImportatoreDocumentiAgenti : public ImportatoreDocumenti {
 public:
  ImportatoreDocumentiAgenti(TFXzqvAgentiDMElaborazioni& modulo, const QString& dispositivo, const QString& agente);

 protected:
  IstanzaMotore istanzaMotore() const override;
  void valoriPropri() override {}
  void creaModuliChiamata() override;
  bool tipoSaltato(int tipo) const override;
  Esito senzaRighe(int kTesta) override;
  std::optional<Esito> controllaCliente(int tipo, const QString& nomeRif, QString& idClienteScelto) override;
  std::optional<Esito> controllaNumeroDispositivo(const QString& nomeRif, const ImportedItem& item,
                                                  bool numerazioneDispositivo) override;
  bool saltaRowVersion() const override { return false; }
  void noteAggiuntive(TDataSet* H, TDataSet* T) override;
  QString automezzoDocumento(const QString& automezzoAgente, const QString& automezzoStaged) const override;
  bool raeApplicabile(bool clienteTrovato, int flGesRae) const override;
  void automezzoDispositivo(TDataSet* H, const QString& automezzoStaged) override;
  void acconto() override;
  void dopoControlloTesta() override;
  void archiviaFirma() override;
  bool registraNumeroElaborato() const override;
  void consegnaDocumento() override;
  bool articoloAssente(const QString& prodotto) override;
  void rigoPrimaDelMotore(TDataSet* W, const ArticoloRigo& articolo) override;
  void rigoDopoControllo(TDataSet* R, TDataSet* W) override;
  void dettagliRigo(const QString& idProdotto, ArticoloRigo articolo) override;

 private:
  // The customer dialog of an interactive run: the chosen code, or empty.
  QString chiediCliente();
};

// The ERP's standard import (DMI_SFvb.h) on the standard engine: no restock
// skip, no customer and duplicate checks, no fee rows, customisation or
// serial numbers, only the head's `Note`, the vehicle always the agent's, a
// document without rows left staged, the standard down payment and the
// standard details of a row; movements too join the register of processed
// numbers.
class ImportatoreDocumentiStandard : public ImportatoreDocumenti {
 public:
  ImportatoreDocumentiStandard(TFXzqvAgentiDMElaborazioni& modulo, const QString& dispositivo, const QString& agente);

 protected:
  IstanzaMotore istanzaMotore() const override;
  void valoriPropri() override;
  void creaModuliChiamata() override {}
  bool tipoSaltato(int) const override { return false; }
  Esito senzaRighe(int) override { return Esito::Saltato; }
  std::optional<Esito> controllaCliente(int, const QString&, QString&) override { return std::nullopt; }
  std::optional<Esito> controllaNumeroDispositivo(const QString&, const ImportedItem&, bool) override {
    return std::nullopt;
  }
  bool saltaRowVersion() const override { return true; }
  void noteAggiuntive(TDataSet*, TDataSet*) override {}
  QString automezzoDocumento(const QString& automezzoAgente, const QString&) const override { return automezzoAgente; }
  bool raeApplicabile(bool, int) const override { return false; }
  void automezzoDispositivo(TDataSet*, const QString&) override {}
  void acconto() override;
  void dopoControlloTesta() override {}
  void archiviaFirma() override {}
  bool registraNumeroElaborato() const override;
  void consegnaDocumento() override {}
  // The standard import hands the row to the engine, which refuses it.
  bool articoloAssente(const QString&) override { return false; }
  void rigoPrimaDelMotore(TDataSet*, const ArticoloRigo&) override {}
  void rigoDopoControllo(TDataSet*, TDataSet*) override {}
  void dettagliRigo(const QString& idProdotto, ArticoloRigo articolo) override;
};

}  // namespace importdocumenti
