/*
 * Connects to the login database, reads its companies and opens a target connection on one of
 * them. SelezionaDitta drives the sequence: it sets the target and the registry path, opens
 * DBLogon, then either applies a given code at once or fills the list and runs the dialog. Both
 * ways end in ImpostaDitta, which checks the company's parameters before it opens the target. The
 * company rows are read once per dialog and shared by the list and the lookup.
 */
#include "replica/xdlgDitta.h"

#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XScaleForm.h"
#include "replica/ReplicaSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The name ends at the first equals sign, so "Key=a=b" yields "a=b". Lines without a name are
// skipped, and the first match wins. A missing key and an empty value both give an empty string,
// which ImpostaDitta treats alike.
QString ValoreParametro(const QStringList& params, const QString& name) {
  for (const QString& line : params) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1).trimmed();
  }
  return {};
}

// Accepts Windows, Unix and lone carriage return line ends; empty lines are dropped.
QStringList lines(const QVariant& text) {
  return text.toString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
}

// The range is checked before the cast, so a number outside the known kinds becomes tdbSconosciuto
// instead of an invalid enum value. Text that is no number counts as 0.
TTipoDataBase kindOf(const QVariant& value) {
  const int kind = value.toInt();
  return kind >= tdbSconosciuto && kind <= tdbSQLite ? TTipoDataBase(kind) : tdbSconosciuto;
}

}  // namespace

TfxdlgDitta::TfxdlgDitta(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fxdlgDitta"));
  setWindowTitle(QStringLiteral("Selezione azienda"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(411, 285);

  Icona = new QLabel(this);
  Icona->setObjectName(QStringLiteral("Icona"));
  Icona->setFixedSize(32, 32);
  const QIcon icon =
      QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : QApplication::windowIcon();
  Icona->setPixmap(icon.pixmap(32, 32));

  ListaDitte = new QTreeWidget(this);
  ListaDitte->setObjectName(QStringLiteral("ListaDitte"));
  ListaDitte->setColumnCount(2);
  ListaDitte->setHeaderLabels({QStringLiteral("Ragione sociale"), QStringLiteral("Codice")});
  ListaDitte->setColumnWidth(0, 270);
  ListaDitte->setColumnWidth(1, 65);
  ListaDitte->setRootIsDecorated(false);
  ListaDitte->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListaDitte->setSelectionMode(QAbstractItemView::SingleSelection);
  ListaDitte->setIconSize(QSize(18, 18));

  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  btAnnulla->setObjectName(QStringLiteral("btAnnulla"));

  auto* top = new QHBoxLayout;
  top->addWidget(Icona, 0, Qt::AlignTop);
  top->addWidget(ListaDitte, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btAnnulla);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);

  connect(btOk, &QPushButton::clicked, this, &TfxdlgDitta::btOkClick);
  // A double click takes the same path as Ok, including the checks.
  connect(ListaDitte, &QTreeWidget::itemDoubleClicked, this, [this] { btOkClick(); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);

  DBLogon.SetDatabaseName(QStringLiteral("XDBElencoDitte"));
  DBLogon.SetTipoDataBase(tdbSQLServer);
  DBLogon.SetTransIsolation(tiDirtyRead);
  ScalaForm(this);
}

TfxdlgDitta::~TfxdlgDitta() = default;

bool TfxdlgDitta::ConnettiDBLogon() {
  const auto errore = [](const QString& testo) {
    MostraMessaggio(QStringLiteral("Errore in fase di inizializzazione database: \n\n") + testo, mtError, {mbOK});
  };
  return EsitoRegola(errore, [&] {
    // The connection settings and the dictionary path have to be in place before Open.
    ConfiguraConnessioneDaRegistro(DBLogon, XRegPathBase + QStringLiteral("Login"), tdbSQLServer);
    DBLogon.SetPathDizionario(
        LeggiValoreMacchina(XRegPathBase + QStringLiteral("Preferenze"), QStringLiteral("Dizionario")));
    DBLogon.Open();
    return DBLogon.Connected();
  });
}

// The flag, not an empty vector, marks the rows as read, so an empty table isn't queried again. It
// is set after the query, so a query that throws is tried again on the next call. DBLogon must be
// open at the first call.
const std::vector<XSqlRow>& TfxdlgDitta::Ditte() {
  if (!ditteAperte_) {
    ditte_ = SelectRows(DBLogon, QStringLiteral("SELECT D.* FROM Ditte D ORDER BY D.DsDitta"));
    ditteAperte_ = true;
  }
  return ditte_;
}

void TfxdlgDitta::CaricaDitte() {
  ListaDitte->clear();
  const QIcon image = style()->standardIcon(QStyle::SP_DirIcon);
  for (const XSqlRow& row : Ditte()) {
    auto* item =
        new QTreeWidgetItem(ListaDitte, {RowValue(row, "DsDitta").toString(), RowValue(row, "IdDitta").toString()});
    item->setIcon(0, image);
  }
  btOk->setEnabled(ListaDitte->topLevelItemCount() > 0);
  if (ListaDitte->topLevelItemCount() > 0) {
    ListaDitte->setCurrentItem(ListaDitte->topLevelItem(0));
    ListaDitte->setFocus();
  }
}

namespace {

// True when both parameter lists name the same database of one server.
bool StessoDatabase(const QStringList& a, const QStringList& b, TTipoDataBase kind) {
  auto value = [](const QStringList& params, const char* name) {
    const QString key = QString::fromLatin1(name) + u'=';
    for (const QString& line : params)
      if (line.startsWith(key, Qt::CaseInsensitive)) return line.mid(key.size()).trimmed();
    return QString();
  };
  if (kind == tdbSQLite) {
    const QFileInfo fa(value(a, "DataBase")), fb(value(b, "DataBase"));
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
  }
  for (const char* name : {"HostName", "Port", "Catalog", "DataBase"})
    if (value(a, name).compare(value(b, name), Qt::CaseInsensitive) != 0) return false;
  return true;
}

}  // namespace

// Refusals before the row is found leave the target connection as it was; from the Close on, a
// refusal leaves it closed or not opened. Exceptions from the query or from Open also end as a
// refusal with their text.
bool TfxdlgDitta::ImpostaDitta(const QString& codice, QString* motivo) {
  auto refuse = [&](const QString& why) {
    if (motivo) *motivo = why;
    return false;
  };
  if (!XDB) return refuse(QStringLiteral("nessuna connessione di destinazione"));
  try {
    const XSqlRow* found = nullptr;
    for (const XSqlRow& row : Ditte()) {
      // Case matters here: "c01" does not find "C01".
      if (RowValue(row, "IdDitta").toString().compare(codice, Qt::CaseSensitive) == 0) {
        // The pointer stays valid because the rows are kept in ditte_ and are not read again.
        found = &row;
        break;
      }
    }
    if (!found) return refuse(QStringLiteral("la ditta non è nella tabella Ditte del database di login"));
    XDB->Close();
    const TTipoDataBase kind = kindOf(RowValue(*found, "TipoDataBase"));
    // Only the row's own keys: a row without a server must never fall back
    // on the login connection, or the login database would be taken (and
    // upgraded) as the company's.
    const QStringList params = ParametriPropriDitta(lines(RowValue(*found, "Params")), kind);
    // SQLite works on a file and needs no server name, only the database.
    if (kind != tdbSQLite && ValoreParametro(params, QStringLiteral("HostName")).isEmpty())
      return refuse(QStringLiteral("i parametri della ditta non indicano il server (HostName)"));
    if (ValoreParametro(params, QStringLiteral("DataBase")).isEmpty())
      return refuse(QStringLiteral("i parametri della ditta non indicano il database (DataBase)"));
    // Parameters are compared only between databases of the same kind.
    if (kind == DBLogon.TipoDataBase() && StessoDatabase(params, DBLogon.Params(), kind))
      return refuse(QStringLiteral("i parametri della ditta indicano il database di login"));
    XDB->SetParams(params);
    XDB->SetTipoDataBase(kind);
    XDB->SetCodiceDitta(RowValue(*found, "IdDitta").toString());
    XDB->Open();
    // Filled only after Open has succeeded, so the user's data never describes a company whose
    // database failed to open. The parameters stored are the row's full lines, not the filtered
    // ones used for the connection.
    if (flDatiDitta) {
      TDatiDitta& d = UtenteCorrente().DatiDitta;
      d.Id = RowValue(*found, "IdDitta").toString();
      d.Descrizione = RowValue(*found, "DsDitta").toString();
      d.dbDriverName = XDB->DriverName();
      d.dbParams = lines(RowValue(*found, "Params"));
      d.dbTipoDataBase = kind;
    }
    return true;
  } catch (const std::exception& e) {
    // An XException carries its text as a QString in Message; other exceptions offer only what,
    // read as UTF-8.
    const auto* xe = dynamic_cast<const XException*>(&e);
    return refuse(xe ? xe->Message() : QString::fromUtf8(e.what()));
  }
}

void TfxdlgDitta::btOkClick() {
  QTreeWidgetItem* item = ListaDitte->currentItem();
  if (!item) return;
  // A refusal keeps the dialog open, so another company can be chosen.
  if (ImpostaDitta(item->text(1))) accept();
}

bool SelezionaDitta(QWidget* owner, TXDatabase& target, const QString& codiceDitta, const QString& regPathBase,
                    bool fillDatiDitta, QString* motivo) {
  // The dialog lives on the stack and takes the login connection with it, while the target belongs
  // to the caller and remains open.
  TfxdlgDitta dialog(owner);
  dialog.XDB = &target;
  dialog.XRegPathBase = regPathBase;
  dialog.flDatiDitta = fillDatiDitta;
  // ConnettiDBLogon has already shown the reason here, and motivo is left untouched.
  if (!dialog.ConnettiDBLogon()) return false;
  // A given code is applied without filling the list or running the dialog; an empty one leads to
  // the choice by hand.
  if (!codiceDitta.isEmpty()) return dialog.ImpostaDitta(codiceDitta, motivo);
  dialog.CaricaDitte();
  return dialog.exec() == QDialog::Accepted;
}
