#pragma once
// The stock statement of the automatic details of a document row: the
// combinations (variant, location, lot, dimension) that still have stock,
// in the order of the product's lot policy. One text per server kind: SQL
// Server gets the text the system has always sent, values written as
// literals; PostgreSQL and SQLite the same statement in the portable subset
// with the values bound.
#include <QString>
#include <QVariantMap>

#include "erp/base/BusinessRecords.h"

class XSqlDialect;

struct TParamQueryDettaglioAuto {
  int TipoDoc = 0;
  QString IdProdotto;  // the row's product (the component on a type 96 row)
  int IdMagazzino = 0;
  // The combination the row already names (pieces added only when set and
  // not the base value of a handled kind).
  QString IdVariante;
  QString Gruppo;
  QString IdLotto;
  QString IdDimensioneD;
  DayNumber DataElab = 0;
  int KMovRie = 0;        // details of a subcontracting return movement
  QString ListaEsercizi;  // the open stock years, "2026 ,2025"
  QString ListaLotti;     // literals for an IN list (the connection's form); may be empty
  bool FlGesLotti = false;
  bool FlGesGruppi = false;
  bool FlGesVarianti = false;
  QString IdLottoBase;
  QString GruppoBASE;
  QString IdVarianteBASE;
  int FlOrdLotti = 0;     // the product's lot policy
  int FlPriorUbiLot = 0;  // 1: the lot order before the location
  int DecimaliQuantita = 3;
};

struct TQueryDettaglioAuto {
  QString sql;
  QVariantMap params;  // empty for SQL Server
};

TQueryDettaglioAuto QueryDettaglioAuto(const TParamQueryDettaglioAuto& p, const XSqlDialect& dialetto);

// The order clause by lot policy; "second set" is the one of the return
// movements. Empty for a policy without an order.
QString OrdinamentoDettaglioAuto(int FlOrdLotti, bool LottoPrimaUbicazione, bool SecondoSet);
