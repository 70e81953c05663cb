#pragma once
// TDMIBMag: the stock rules module. One instance for the program's life,
// created through the data-module registry (CreaDMIBMag) and reached through
// the global DMIBMag; every rule is virtual so that a registered subclass can
// replace it. The rules are declared in the order of their slots; those whose
// area is not built yet are left out.
//
// Statements run on the company connection: the one given with SetDatabase,
// else the session's "GlobalDatabase". Values are bound parameters. Dates are
// day numbers (erp/base/BusinessRecords.h) compared as whole days, so "on or
// before a date" includes that day. Messages go through the message box
// (warning or information, OK button), collected in its collecting mode.

#include <QString>
#include <QStringList>
#include <functional>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;

// Sets the caption of a label (AssegnaLabelQtaSec).
using TImpostaCaption = std::function<void(const QString& caption)>;
// Shows a report of notices: a title and pages as (caption, text) pairs.
// Empty: the default report channel (a dialog when the message box is
// interactive, else the message box).
using TMostraSegnalazioni = std::function<void(const QString& titolo, const QStringList& pagine)>;

class TDMIBMag : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBMag(QObject* owner = nullptr);
  ~TDMIBMag() override;

  // The company connection of the statements (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // Whether a row of NomeTabella has the product in NomeCampo (with the
  // unit in IdUM unless SoloProdotto or the unit is empty). Only the tables
  // and columns that the unit rules probe are accepted; any other raises.
  virtual bool EsisteProdottoInTabella(const QString& NomeTabella, const QString& NomeCampo, const QString& IdProdotto);
  virtual bool EsisteProdottoUMInTabella(const QString& NomeTabella, const QString& NomeCampo, const QString& IdProdotto,
                                         const QString& IdUm, bool SoloProdotto);

  // Whether a stock movement may be registered on DataReg: a closed year is
  // refused silently, a date on or before the last printed stock journal
  // with a warning; a date on or before the last valuation only informs.
  virtual bool ControllaDataMovimento(DayNumber DataReg, bool FlMessaggi, bool FlCheckDataVal);
  // The stock year that holds DataReg (lowest Esercizio on overlaps); with
  // FlCheck also whether the year accepts movements on that date.
  virtual bool TrovaEsercizioDallaData(DayNumber DataReg, int& Esercizio, bool FlCheck, bool FlMessaggi,
                                       bool FlCheckDataVal);
  // The open year that holds DataTest; DatiEse untouched when none.
  virtual bool LeggiDatiEsercizio(DayNumber DataTest, TDatiProtMaga& DatiEse);
  // The open years before the working year as a list for an IN clause
  // ("-1" when none) and the earliest start among them and the working year.
  virtual bool ElencoEserciziAperti(int EsercizioElab, DayNumber DataElab, DayNumber& DataInizio,
                                    QString& ListaEsercizi, bool FlAddEseCorrente);
  // Gives the header (put in edit, not posted) a new stock protocol when its
  // causal moves stock; true also when nothing was to be done.
  virtual bool GetProtocolloMagazzino(int TipoDoc, TDataSet* tTesta);
  // The next protocol number of a year (of the year of DataElab when
  // EsercizioElab is 0), 0 on failure. The counter is raised by one UPDATE
  // and read back in the same transaction: the caller's when one is open
  // (its rollback gives the number back), else one of its own.
  virtual bool SetProtocolloMagazzino(int EsercizioElab, DayNumber DataElab, int& ProtMagazzino);

  // Converts Quantita with a unit's factor (multiplied, or divided with
  // FlDivisore), rounded to the quantity decimals; a factor of 1 leaves it.
  virtual bool ConvQuantitaProdotto(const QString& IdProdotto, const QString& IdUM, long double FattConvProd,
                                    long double& Quantita, bool FlDivisore);
  // Verifica 1: the unit may be added to the product; 2: it must be one of
  // the product's units. ErrMsg receives the reason, empty when valid.
  virtual bool ValidaIdUmProdotto(const QString& IdProdotto, const QString& IdUm, QString& ErrMsg, int Verifica,
                                  bool AccettaVuoto, bool IsIdUmQta2);
  // A filter on table UnitaMisura: the product's units, or with Escluse the
  // units it does not use yet.
  virtual QString CreaFiltroRicercaUmProdotto(const QString& IdProdotto, bool Escluse);
  virtual bool TestProdottoUMMovimentato(const QString& IdProdotto, const QString& IdUm, bool Primaria,
                                         bool SoloProdotto);
  // The product has units beyond the primary one.
  virtual bool AbilitaCampoIdUm(const QString& IdProdotto);
  // The unit to propose on a new row of a document type; dsArticoli, when
  // given, stands on the product.
  virtual QString ProponiIdUmPref(int TipoDoc, const QString& IdProdotto, TDataSet* dsArticoli);
  // The factor of a unit of the product, 1 when it has none.
  virtual long double ProponiFattConvProd(const QString& IdProdotto, const QString& IdUm);
  virtual bool IsIdUmPrimaria(bool Leggi, const QString& IdProdotto, const QString& IdUm);
  // Caption of the secondary-quantity field.
  virtual void AssegnaLabelQtaSec(const TImpostaCaption& lblCampo, const QString& IdUMSec, const QString& IdProdotto,
                                  const QString& lblDef);
  // True when no product in the range (empty bound: open) has a unit twice;
  // else the products are reported through `mostra` and the answer is false.
  virtual bool CheckCoerenzaArticoliUM(const TMostraSegnalazioni& mostra, const QString& AProdottoDa,
                                       const QString& AProdottoA);

  // The project's FlStato, 255 when the code is empty or unknown.
  virtual quint8 GetInfoStatoProgetto(const QString& IdProgetto);
  // Whether the project may be used at DataTest (0: no date).
  virtual bool GetInfoStatoProgetto(const QString& IdProgetto, DayNumber DataTest, QString& Messaggio);
  // The project's main customer, empty when none.
  virtual QString GetClienteProgetto(const QString& IdProgetto);
  // The problem in using the project for the document's customer, empty
  // when there is none; Stato receives that customer's state.
  virtual QString GetClienteProgetto(const QString& IdProgetto, const QString& ClienteDoc, int& Stato);

  // --- components (created closed on the company connection)
  TXlkTable* lkProtMaga = nullptr;
  TXClientTable* tProtMaga = nullptr;
  TXlkTable* lkMovMagT = nullptr;
  TXlkTable* lkMovMag = nullptr;      // a stock-movement row by KMovMag (read by the import)
  TXlkTable* lkEsistenze = nullptr;
  TXlkTable* lkPartiteMaga = nullptr; // a parcel by "Partita;IdProdotto" (read by the import)
  TXlkTable* lkLotti = nullptr;       // a batch by "IdProdotto;IdLotto" (read by the import)
  TXlkTable* lkCausaliMagaz = nullptr;
  TXlkTable* lkCausaliMagScar = nullptr;
  TXlkTable* lkPRDCausaliBP = nullptr;
  TXlkTable* lkDettScorte = nullptr;
  TXlkTable* lkVarianti = nullptr;
  TXlkTable* lkVariantiCliFor = nullptr;
  TXlkTable* lkInventarioGiacT = nullptr;
  TXlkTable* lkTemp = nullptr;        // table set at run time

 private:
  struct Esercizio;
  bool CercaEsercizio(DayNumber giorno, Esercizio& e);
  void Avviso(const QString& testo) const;
  void Informazione(const QString& testo) const;

  TXDatabase* database_ = nullptr;
};

// The program's one instance (or the registered subclass); null before
// CreaDMIBMag and after its destruction.
extern TDMIBMag* DMIBMag;

inline constexpr const char* kDMIBMagClassName = "TDMIBMag";

// Creates the module through the registry (a subclass registered under
// "TDMIBMag" is built instead), owned by `owner`, and sets DMIBMag.
TDMIBMag* CreaDMIBMag(QObject* owner);

// The document area of a document type for the preferred units: 0 sales,
// 1 purchases, 2 stock, 3 production, 4 subcontracting, -1 any other.
int AreaDocumentoUm(int TipoDoc);
