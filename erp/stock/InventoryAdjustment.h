#pragma once
// One counted line of a physical inventory and the caller's datasets its
// adjustment writes: TDMIBMag::CreaMovRettificaInvFisico (ordinary stock)
// and TDMIBClv::CreaMovRettificaCLVInvFisico (phase stock).

#include <QString>
#include <QStringList>

#include "erp/base/BusinessRecords.h"

class TDataSet;

struct TParamMovRetInvFis {
  QString IdInventario;  // stored as the rows' RifDocumento
  QString IdProdotto;
  QString IdVariante;
  QString Gruppo;
  QString Lotto;
  QString IdDimensioneD;
  int Magazzino = 0;
  long double QtaMov = 0;  // booked
  long double QtaFis = 0;  // counted
  long double QtaMov2 = 0;
  long double QtaFis2 = 0;
  DayNumber DataMov = 0;
  QString IdCausaleMov;
  int Anno = 0;
  bool FlIgnoraVal = false;
  TDataSet* TRSMovMagazzino = nullptr;
  TDataSet* TRSMovMagazzinoT = nullptr;
  TDataSet* TRSDettQtaDoc = nullptr;
  TDataSet* TRSProtMaga = nullptr;  // the protocol is drawn on the connection, not through it
  TDataSet* TRSEsistenze = nullptr;
  TDataSet* TRSLottiSaldi = nullptr;
  const QStringList* ElencoMatricole = nullptr;  // "serial=quantity" lines, or none
};

struct TParamCLVMovRetInvFis {
  QString IdInventario;
  QString IdProdotto;
  QString IdFase;
  QString IdVariante;
  QString Gruppo;
  QString Lotto;
  int Magazzino = 0;
  long double QtaMov = 0;
  long double QtaFis = 0;
  long double QtaMov2 = 0;
  long double QtaFis2 = 0;
  DayNumber DataMov = 0;
  QString IdCausaleMov;
  int Anno = 0;
  bool FlIgnoraVal = false;
  TDataSet* TRSCLVMovMagazzino = nullptr;
  TDataSet* TRSCLVMovMagazzinoT = nullptr;
  TDataSet* TRSDettQtaDoc = nullptr;
  TDataSet* TRSProtMaga = nullptr;  // the protocol is drawn on the connection, not through it
  TDataSet* TRSCLVEsistenzeArtFase = nullptr;
  const QStringList* ElencoMatricole = nullptr;
};
