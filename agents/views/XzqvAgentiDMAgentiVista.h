#pragma once
// The agents' mobile settings (FVAgenti) with their causals per document kind
// (FVAgentiCausali) and their groups (FVTavoGruppoAgenti), without widgets:
// the field rules, the before-post question and group save, the detail and
// group rules, and the deletion of an agent with its causals and group rows
// in one transaction.

#include "agents/views/XzqvAgentiDMDispositivi.h"

#include <QString>
#include <functional>

class TXzqvAgentiDMAgentiVista : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TXzqvAgentiDMAgentiVista(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TXzqvAgentiDMAgentiVista() override;

  TXTable* tMain() const { return Tabella(); }
  TXTable* tDettaglio() const { return dettaglio_; }
  TXTable* GruppoAgentiCDS() const { return gruppo_; }

  // The search descriptor and maintenance choice of a causal by document
  // kind: 0, 1, 2, 4 their own; in the detail every other kind the stock
  // causals; outside the detail other kinds leave both unchanged (false).
  static bool RicercaCausale(int tipo, bool dettaglio, QString& descrittore, QString& manutenzione);
  // The causal table of a kind (0, 1, 2, 4; the stock causals otherwise in the detail).
  static QString TabellaCausali(int tipo, bool dettaglio);
  // The three-line question before saving an agent of management kind 0.
  static QString DomandaTipoGestione();

  QString DsAgente(const QString& agente);
  // The description of a causal of a document kind: kinds 0, 1, 2, 4 from
  // their own causals; in the detail another kind, or a causal its own
  // table lacks, from the stock causals. The one rule of the view's grid
  // and of the agents' print.
  QString DsCausale(int tipo, const QString& causale, bool dettaglio);
  static QString DsCausale(TXDatabase& db, int tipo, const QString& causale, bool dettaglio);
  // The description beside a code of the agent ("IdAutomezzo",
  // "IdListaArticoli", "IdContoIncassi", "IdCausaleRegInc", "UT_IdListino",
  // "UT_IdLingua", "UT_IdTesto"), read from the table its field rule uses;
  // empty for an empty or unknown code.
  QString DsCodice(const QString& campo, const QVariant& codice);
  // The text the document-kind list shows for a kind of the causals' rows.
  QString DsTipoDocumento(int tipo);

  // Rules of the agent.
  void IdAgenteValidate(TXField* campo);
  void CampoValidate(TXField* campo);
  void FlDocAbitualeChange(TXField* campo);
  void BeforePost(TDataSet* ds);
  // Deletes the current agent with its causals and group rows in one
  // transaction; a failure keeps all of them and raises.
  virtual void Elimina();
  // The detail and group rows of the current agent.
  void AfterScroll(TDataSet* ds);
  void DettaglioBeforePost(TDataSet* ds);
  void DettaglioFlTipoDocumentoChange(TXField* campo);
  void GruppoNewRecord(TDataSet* ds);
  void GruppoIdAgenteValidate(TXField* campo);
  void GruppoBeforePost(TDataSet* ds);

  std::function<void(int tipo)> OnRicercaCausale;
  std::function<void(int tipo)> OnRicercaCausaleDettaglio;

 protected:
  void InstallaRegole() override;
  // The statements of a deletion (a test subclass makes one fail).
  virtual void EliminaRighe(const QString& agente);

 private:
  bool Esiste(const QString& sql, const QVariantMap& p);
  TXTable* dettaglio_ = nullptr;
  TXTable* gruppo_ = nullptr;
  bool nuovoDettaglio_ = false;
  bool nuovoGruppo_ = false;
};
