#pragma once
// The dashboard's tile manager: which tiles the user sees and in which order
// (the user's "[Ordered]" and "[Hidden]" sections in UtentiDitte.Posizioni,
// the access rules of the company's Accessi), the figures computed by the
// notification scripts on a timer, a tile's click and refresh. The tiles are
// shown by a frame behind TXTileFrameLink, so the rules run without a window.

#include "replica/NotificationScripts.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class TXDatabase;
class TXQuery;
class QWidget;

// What the manager needs of the frame that shows the tiles.
class TXTileFrameLink {
 public:
  virtual ~TXTileFrameLink() = default;
  // A new tile (owned by the frame) with its area (picture type).
  virtual QObject* AddTile(int tipoTile) = 0;
  virtual void Clear() = 0;
  // The frame's tile click, tile refresh and configuration button, handed to the manager.
  virtual void Bind(std::function<void(QObject*)> click, std::function<void(QObject*)> refresh,
                    std::function<void()> config) {
    (void)click;
    (void)refresh;
    (void)config;
  }
  // The tile's texts: "Titolo", "DataOra", "Valore", "Hint", "SceltaMenu" (properties of the tile).
  virtual void SetTileText(QObject* tile, const char* property, const QString& value) {
    tile->setProperty(property, value);
  }
};

// One row of Tiles with its area's name.
struct TXTileRow {
  QString IdTile;
  int IdTileArea = 0;
  QString TileData;
  QString SceltaMenu;
  QString DsTile;
  QString DsTileArea;
};

// The tile sections of a Posizioni text.
void LeggiSezioniTile(const QString& posizioni, QStringList& ordered, QStringList& hidden);
// The Posizioni text with its "[Ordered]" and "[Hidden]" sections replaced
// and every other section kept as it was.
QString ScriviSezioniTile(const QString& posizioni, const QStringList& ordered, const QStringList& hidden);
// The tiles to show, in order: the ordered ones that are available, then the
// other available ones in the rows' order; hidden and not allowed ones left out.
QStringList OrdinaTiles(const std::vector<TXTileRow>& rows, const QStringList& ordered, const QStringList& hidden,
                        const std::function<bool(const QString& scelta)>& allowed);
// The time of a figure: "hh:nn:ss" of today, else the short date.
QString TestoDataOraTile(const QDateTime& when, const QDate& today);

class TDMITiles : public QObject {
  Q_OBJECT
 public:
  // The one manager: created on the frame and the scripts' connection.
  static TDMITiles* InizializzaTiles(TXTileFrameLink* frame, TXDatabase* connection);
  static void AvviaAggiornamentoTile();
  static TDMITiles* GetInstance();
  static void Termina();  // frees the instance (program end, tests)

  ~TDMITiles() override;

  virtual void Inizializza(TXDatabase* connection);
  virtual void CaricaTiles();
  virtual void AggiornaTiles();
  virtual void RicaricaTiles();
  virtual void AggiornamentoCompletato();
  virtual void TileRefresh(QObject* tile);
  // The tile's detail rows in the detail dialog, else its menu choice through the main window.
  virtual void TileClick(QObject* tile);
  // The configuration dialog; saved, the tiles are loaded again.
  virtual void ConfigTileClick();
  static bool EditaTileConfig(QWidget* owner);
  virtual void AggiornaTile(QObject* tile, const TNotificationScriptResult& result);
  virtual bool SceltaConsentita(const QString& scelta);
  void ReadTileConfig(QStringList& ordered, QStringList& hidden);
  void WriteTileConfig(const QStringList& ordered, const QStringList& hidden);
  // Every row of Tiles with its area's name, in the query's order.
  std::vector<TXTileRow> ElencoTiles();

  QTimer* Timer() const { return FTimer; }
  TNotificationBuilder* TileManager() const { return FTileManager.get(); }
  // The login database ("DBLogon") and the company database ("GlobalDatabase") of the session.
  static TXDatabase* DatabaseLogin();
  static TXDatabase* DatabaseDitta();

 protected:
  explicit TDMITiles(TXTileFrameLink* frame);

 private:
  void AddTile(const TXTileRow& row);
  TXTileFrameLink* FTileFrame;
  TXDatabase* FSQLConnection = nullptr;
  std::unique_ptr<TXQuery> QDetailQuery;
  std::unique_ptr<TNotificationBuilder> FTileManager;
  QTimer* FTimer;
};
