#pragma once
// Facts about the company database that are not configuration options:
// whether the tables of the electronic-invoicing, tax-data, electronic-order
// and blockchain add-ons exist, the program versions those add-ons recorded
// and a few of their settings, plus two lists for the add-on's checks. Read
// once per company initialisation (Clear, then Init); the properties and the
// checks answer from memory.
//
// Created through CreaParametriConfigAuto, so that a registered subclass
// (which may replace any probe) takes the place of this class.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TXDatabase;
class TXSQLDataSet;

class TXParametriConfigAuto {
 public:
  TXParametriConfigAuto();
  virtual ~TXParametriConfigAuto();
  TXParametriConfigAuto(const TXParametriConfigAuto&) = delete;
  TXParametriConfigAuto& operator=(const TXParametriConfigAuto&) = delete;

  // The company connection (not owned; it must outlive the object) and the
  // dataset every statement runs in. Called once, before the first Init.
  virtual void Initialize(TXDatabase* ADatabase);
  // Every flag false, every number 0, the date 0, both lists empty.
  virtual void Clear();
  // Computes every fact. Only the two version reads turn a failure into 0;
  // any other database error raises, leaving the later facts cleared.
  virtual void Init();
  // The cause is known to the add-on and the date is not before the first
  // integrated date.
  virtual bool CheckIntegrazioneBFVValida(const QString& AIdCausale, const QDateTime& ADataMov) const;
  // The year and register of an invoice of origin 2 of the add-on.
  virtual bool CheckSezionaleIvaIntegrazioneBFV(int AAnno, int ASerie) const;

  bool FlRicevuteFiscali() const { return FFlRicevuteFiscaliServizi; }
  bool FlBoxFattureAttivo() const { return FFlBoxFattureAttivo; }
  qint32 BoxFattureVersione() const { return FBoxFattureVersione; }
  bool BoxFattVAllegatiXAnno() const { return FBoxFattVAllegatiXAnno; }
  bool FlBoxFattureDatiArticolo() const { return FFlBoxFattureDatiArticolo; }
  bool FlBoxFattureDatiFattureACQ() const { return FFlBoxFattureDatiFattureACQ; }
  bool FlBoxFiscaleDatiDoc() const { return FFlBoxFiscaleDatiDoc; }
  bool FlBoxFiscaleDatiLiquidazioniIva() const { return FFlBoxFiscaleDatiLiquidazioniIva; }
  qint32 FlBoxFiscaleDatiFattureVersione() const { return FFlBoxFiscaleDatiFattureVersione; }
  qint32 BoxFattureAcquistiVersione() const { return FBoxFattureAcquistiVersione; }
  qint32 FlTipoControlloDataRicezione() const { return FFlTipoControlloDataRicezione; }
  bool FlBoxOrdiniAttivo() const { return FFlBoxOrdiniAttivo; }
  bool FlBlockChainAttivo() const { return FFlBlockChainAttivo; }
  const QDateTime& DataMinIntegrazioni() const { return FDataMinIntegrazioni; }
  const QStringList& ListaCausali() const { return FListaCausali; }
  const QStringList& ListaSerieIva() const { return FListaSerieIva; }

  // The key of a year and register: four digits of year, five of register
  // (2024, 3 gives "202400003").
  static QString ChiaveSerieIva(int anno, int serie);

 protected:
  virtual bool LeggiFlRicevuteFiscali();
  virtual bool TestBoxFattureAttivo();
  virtual qint32 LeggiBoxFattureVersione();
  virtual bool LeggiBoxFattVAllegatiXAnno();
  virtual bool TestBoxFattureDatiArticolo();
  virtual bool TestBoxFattureDatiFattureACQ();
  virtual bool TestBoxFiscaleDatiDoc();
  virtual bool TestBoxFiscaleDatiLiquidazioniIva();
  virtual qint32 LeggiBoxFiscaleDatiFattureVersione();
  virtual qint32 LeggiBoxFattureAcquistiVersione();
  virtual qint32 LeggiFlTipoControlloDataRicezione();
  virtual bool TestBoxOrdiniAttivo();
  virtual void CaricaIntegrazioniBFV();
  virtual void CaricaSezionaliIvaBFV();
  virtual bool TestBlockChainAttivo();

  // Whether a user table of the name exists.
  bool TestTabella(const QString& tabella);
  // The first column of the first row of a fixed statement (invalid without rows).
  QVariant Valore(const QString& sql);
  // The same as an integer, 0 without rows or a value; with `ignoraErrori`
  // a failing statement also gives 0.
  qint32 ValoreIntero(const QString& sql, bool ignoraErrori = false);

  TXDatabase* FDataBase = nullptr;
  std::unique_ptr<TXSQLDataSet> FSQLDataSet;
  bool FFlRicevuteFiscaliServizi = false;
  bool FFlBoxFattureAttivo = false;
  qint32 FBoxFattureVersione = 0;
  bool FBoxFattVAllegatiXAnno = false;
  bool FFlBoxFattureDatiArticolo = false;
  bool FFlBoxFattureDatiFattureACQ = false;
  bool FFlBoxFiscaleDatiDoc = false;
  bool FFlBoxFiscaleDatiLiquidazioniIva = false;
  qint32 FFlBoxFiscaleDatiFattureVersione = 0;
  qint32 FBoxFattureAcquistiVersione = 0;
  qint32 FFlTipoControlloDataRicezione = 0;
  bool FFlBoxOrdiniAttivo = false;
  QDateTime FDataMinIntegrazioni;  // invalid stands for day 0
  QStringList FListaCausali;
  QStringList FListaSerieIva;
  bool FFlBlockChainAttivo = false;
};

// The class substitution of the configuration facts: a registered factory
// builds a subclass in place of TXParametriConfigAuto; an empty one restores
// the class itself.
using TXParametriConfigAutoFactory = std::function<std::unique_ptr<TXParametriConfigAuto>()>;
void RegistraClasseParametriConfigAuto(TXParametriConfigAutoFactory factory);
std::unique_ptr<TXParametriConfigAuto> CreaParametriConfigAuto();
