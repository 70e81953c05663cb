#pragma once
// The document row-type cache: the settings of table TipiRigoCfg, loaded once
// per document type and company initialisation, and the searches that pick
// the row type of a new row. Process-wide; everything runs on the
// user-interface thread.
//
// The cache does not exist until the company initialisation calls
// ReinizializzaTipiRigoDoc(db); before that every lookup answers none or -1
// without touching the database.

#include <QString>
#include <QStringList>

class TXDatabase;

// One cached row type. Owned by the cache: valid until the next company
// initialisation; callers read it and never free it.
struct TTipoRigoDoc {
  int FlTipoDocumento = 0;
  QString IdCausale;  // empty: the generic setting of the row type
  int TipoRigo = 0;
  int FlClasseRigo = 0;
  bool FlStampa = false;
  bool FlEsportaOrd = false;
  bool FlEsportaBol = false;
  bool FlEsportaFat = false;
  bool FlEsportaPak = false;
  bool FlProdotto = false;
  bool FlVociRecSpesa = false;
  bool FlTrattaQta = false;  // column FlQuantita
  bool FlProvvigioni = false;
  bool FlDistinta = false;
  int TipoRigoD = 0;
  bool FlEsclusioneValore = false;  // column FlEscludiImporto
  int BandaStampa = 0;              // the row type when the column is 0
  QStringList GestioneCampi;
};

// Empties the cache and creates a new empty one that loads from `db` (the
// company connection, which must outlive the cache or be replaced by the
// next call). Run by every company initialisation.
void ReinizializzaTipiRigoDoc(TXDatabase& db);
// Frees every record and the cache itself; afterwards the cache no longer
// exists (also at the end of the program).
void SvuotaTipiRigoDoc();
// Loads one document type into the cache. A type without settings is not
// kept, so it is queried again at the next lookup. A failing load shows its
// error as information and keeps nothing.
void CaricaTipiRigoDoc(int TipoDoc);

// The setting of a row type in a document type for a causal: the causal's
// own, else the generic one; null when there is none.
const TTipoRigoDoc* TrovaTipoRigoDoc(int TipoDoc, const QString& IdCausale, int TipoRigo);

// The row type a new row of a kind gets, or -1; Elenco lists the candidates
// ("3, 5"), those of the causal when it has any, else the generic ones.
int TrovaTipoRigoDescrittivo(int TipoDoc, const QString& IdCausale, QString& Elenco);
int TrovaTipoRigoProdotto(int TipoDoc, const QString& IdCausale, QString& Elenco);
int TrovaTipoRigoSpese(int TipoDoc, const QString& IdCausale, QString& Elenco);
int TrovaTipoRigoSpeseOmaggio(int TipoDoc, const QString& IdCausale, QString& Elenco);
int TrovaTipoRigoSpeseClasse5(int TipoDoc, const QString& IdCausale, QString& Elenco);
int TrovaTipoRigoClasse1(int TipoDoc, const QString& IdCausale, QString& Elenco);
int TrovaTipoRigoNonProdotto(int TipoDoc, const QString& IdCausale, QString& Elenco);
