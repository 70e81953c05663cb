/*
 * Reads a named sheet of an Excel workbook into rows of text, and keeps texts and their
 * translations together on screen and in the database. LeggiFoglioExcel looks at the file's first
 * bytes and hands over to the reader for that format; both readers give the same shape, rows of
 * cell texts indexed by column. The data module shows the translations of the current text by
 * filtering the second table on the first one's KTesta, renewed at each scroll. Its deletion works
 * on the module's own database, while the import takes its rows from the readers and writes to the
 * login connection passed in. Failures travel as exceptions until a method turns them into a
 * message.
 */
#include "agents/views/PersTavoDMTraduzioni.h"
#include "agents/views/ViewsMessages.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <memory>
#include <freexl.h>
#include <zip.h>

namespace {

// Lets a unique_ptr close the archive on each way out, exceptions included. zip_discard closes
// without writing anything back, which suits an archive opened read-only.
struct ZipChiudi {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// One part of the archive; empty when it is missing.
QByteArray Parte(zip_t* z, const QString& nome) {
  zip_stat_t st;
  zip_stat_init(&st);
  const QByteArray n = nome.toUtf8();
  // The name is matched without regard to case, and a missing part gives empty bytes rather than
  // an exception, so each caller decides whether it can do without it.
  if (zip_stat(z, n.constData(), ZIP_FL_NOCASE, &st) != 0) return {};
  zip_file_t* f = zip_fopen(z, n.constData(), ZIP_FL_NOCASE);
  if (!f) return {};
  QByteArray out;
  char buffer[65536];
  // Signed, because zip_fread returns 0 at the end and -1 on an error; both must end the loop.
  zip_int64_t letti;
  while ((letti = zip_fread(f, buffer, sizeof buffer)) > 0) out.append(buffer, int(letti));
  zip_fclose(f);
  return out;
}

// The column of a cell reference ("C12" gives 2).
int Colonna(const QString& rif) {
  // The letters are digits in base 26 running from A = 1 to Z = 26, with no zero. "AB7" gives 1,
  // then 1 * 26 + 2 = 28, and the final - 1 makes it the zero-based column 27.
  int c = 0;
  for (const QChar ch : rif) {
    if (!ch.isLetter()) break;
    c = c * 26 + (ch.toUpper().unicode() - 'A' + 1);
  }
  return c - 1;
}

// The text of an element and its runs (<t> pieces), up to its end.
QString TestoElemento(QXmlStreamReader& x) {
  // The name is copied before reading on, since x.name() changes with each token. Formatted text
  // is split over several <t> pieces, which are joined here; the reader is left on the closing tag
  // of the element it started from.
  const QString fine = x.name().toString();
  QString testo;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == QLatin1String("t"))
      testo += x.readElementText();
    else if (x.isEndElement() && x.name() == fine)
      break;
  }
  return testo;
}

}  // namespace

// Gives a full rectangle: every row has as many entries as the sheet has columns, with an empty
// text for a blank or unreadable cell, so positions stay aligned with the header.
QList<QStringList> LeggiFoglioXls(const QString& file, const QString& foglio) {
  const void* handle = nullptr;
  if (freexl_open(QFile::encodeName(file).constData(), &handle) != FREEXL_OK || !handle) {
    // The guard that closes the handle is declared further down, so a handle obtained by a failed
    // opening has to be closed by hand here.
    if (handle) freexl_close(handle);
    throw XException(QStringLiteral("Impossibile aprire il file <%1>: non è una cartella di lavoro Excel").arg(file));
  }
  // From here on the handle is closed by this guard, also when one of the exceptions below is
  // thrown.
  struct Chiudi {
    const void* h;
    ~Chiudi() { freexl_close(h); }
  } chiudi{handle};
  unsigned int fogli = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &fogli) != FREEXL_OK) fogli = 0;
  int trovato = -1;
  // The search ends at the first sheet whose name matches, without regard to case.
  for (unsigned int i = 0; i < fogli && trovato < 0; ++i) {
    const char* nome = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &nome) == FREEXL_OK && nome &&
        QString::fromUtf8(nome).compare(foglio, Qt::CaseInsensitive) == 0)
      trovato = int(i);
  }
  if (trovato < 0) throw XException(QStringLiteral("Foglio <%1> non trovato nel file <%2>").arg(foglio, file));
  unsigned int righeFoglio = 0;
  unsigned short colonne = 0;
  // libfreexl reads dimensions and cells from the active worksheet, so the selection must come
  // before both.
  if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(trovato)) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &righeFoglio, &colonne) != FREEXL_OK)
    throw XException(QStringLiteral("Foglio <%1> non leggibile nel file <%2>").arg(foglio, file));
  QList<QStringList> righe;
  for (unsigned int r = 0; r < righeFoglio; ++r) {
    QStringList riga;
    for (unsigned short c = 0; c < colonne; ++c) {
      FreeXL_CellValue cella;
      QString testo;
      if (freexl_get_cell_value(handle, r, c, &cella) == FREEXL_OK) {
        switch (cella.type) {
          case FREEXL_CELL_INT: testo = QString::number(cella.value.int_value); break;
          // Fifteen significant digits keep a long key whole: 12345678 stays "12345678", where the
          // default six would give "1.23457e+07".
          case FREEXL_CELL_DOUBLE: testo = QString::number(cella.value.double_value, 'g', 15); break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (cella.value.text_value) testo = QString::fromUtf8(cella.value.text_value);
            break;
          default: break;
        }
      }
      riga << testo;
    }
    righe << riga;
  }
  return righe;
}

QList<QStringList> LeggiFoglioExcel(const QString& file, const QString& foglio) {
  QFile f(file);
  // Stays empty when the file cannot be opened; neither signature then matches and the exception
  // at the end is raised.
  QByteArray inizio;
  if (f.open(QIODevice::ReadOnly)) inizio = f.read(8);
  // An XLSX workbook is a ZIP archive; an Excel 97-2003 one a compound document.
  static const QByteArray kZip("PK\x03\x04", 4);
  static const QByteArray kCompound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (inizio.startsWith(kZip)) return LeggiFoglioXlsx(file, foglio);
  if (inizio.startsWith(kCompound)) return LeggiFoglioXls(file, foglio);
  throw XException(QStringLiteral("Il file <%1> non è una cartella di lavoro Excel (.xls o .xlsx)").arg(file));
}

// The sheet's name leads to a relation id in the workbook, the id to a target in the relations,
// and the target to the part holding the cells. A break in this chain raises, while missing shared
// strings do not.
QList<QStringList> LeggiFoglioXlsx(const QString& file, const QString& foglio) {
  int errore = 0;
  std::unique_ptr<zip_t, ZipChiudi> z(zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &errore));
  if (!z)
    throw XException(QStringLiteral("Impossibile aprire il file <%1>: non è una cartella di lavoro Excel").arg(file));

  // The sheet's part through the workbook and its relations.
  QString relazione;
  {
    QXmlStreamReader x(Parte(z.get(), QStringLiteral("xl/workbook.xml")));
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == QLatin1String("sheet") &&
          x.attributes().value(QLatin1String("name")).toString().compare(foglio, Qt::CaseInsensitive) == 0) {
        // name() leaves out the namespace prefix, so "r:id" matches whatever its prefix, and
        // "sheetId" does not.
        for (const QXmlStreamAttribute& a : x.attributes())
          if (a.name() == QLatin1String("id")) relazione = a.value().toString();
      }
    }
  }
  if (relazione.isEmpty()) throw XException(QStringLiteral("Foglio <%1> non trovato nel file <%2>").arg(foglio, file));
  QString parte;
  {
    QXmlStreamReader x(Parte(z.get(), QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == QLatin1String("Relationship") &&
          x.attributes().value(QLatin1String("Id")) == relazione)
        parte = x.attributes().value(QLatin1String("Target")).toString();
    }
  }
  if (parte.isEmpty()) throw XException(QStringLiteral("Foglio <%1> non trovato nel file <%2>").arg(foglio, file));
  // A target is relative to the xl folder unless it starts with a slash: "worksheets/sheet1.xml"
  // becomes "xl/worksheets/sheet1.xml", and "/xl/worksheets/sheet1.xml" only loses its slash, as
  // archive names have none in front.
  parte = parte.startsWith(QLatin1Char('/')) ? parte.mid(1) : QStringLiteral("xl/") + parte;

  // Cells refer to these texts by position, so each <si> adds exactly one entry, even when its
  // text is empty.
  QStringList condivise;
  {
    QXmlStreamReader x(Parte(z.get(), QStringLiteral("xl/sharedStrings.xml")));
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == QLatin1String("si")) condivise << TestoElemento(x);
    }
  }

  const QByteArray dati = Parte(z.get(), parte);
  if (dati.isEmpty()) throw XException(QStringLiteral("Foglio <%1> non leggibile nel file <%2>").arg(foglio, file));
  QList<QStringList> righe;
  QXmlStreamReader x(dati);
  QStringList riga;
  // The column for a cell that carries no reference: the one after the previous cell.
  int colonnaSeguente = 0;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == QLatin1String("row")) {
      riga.clear();
      colonnaSeguente = 0;
    } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
      // Rows are added in the order of the file and their own number is not read, so an index here
      // need not be the sheet's row number.
      righe << riga;
    } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
      const QString rif = x.attributes().value(QLatin1String("r")).toString();
      const QString tipo = x.attributes().value(QLatin1String("t")).toString();
      const int c = rif.isEmpty() ? colonnaSeguente : Colonna(rif);
      colonnaSeguente = c + 1;
      QString valore;
      while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("v")) {
          valore = x.readElementText();
        } else if (x.isStartElement() && x.name() == QLatin1String("is")) {
          valore = TestoElemento(x);
        } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
          break;
        }
      }
      // For type "s" the value is an index into the shared strings: "3" stands for the fourth
      // entry. An index that is not a number or is out of range gives an empty text.
      if (tipo == QLatin1String("s")) {
        bool ok = false;
        const int i = valore.toInt(&ok);
        valore = ok && i >= 0 && i < condivise.size() ? condivise[i] : QString();
      }
      while (riga.size() <= c) riga << QString();
      riga[c] = valore;
    }
  }
  // Malformed XML ends the loop early; raising here keeps a partly read sheet from passing for a
  // whole one.
  if (x.hasError()) throw XException(QStringLiteral("Foglio <%1> non leggibile nel file <%2>").arg(foglio, file));
  return righe;
}

TDMPersTavoTraduzioni::TDMPersTavoTraduzioni(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMPersTavoTraduzioni"));
  TXTabellaTestata* t = CreaTestata(QStringLiteral("TavoTraduzioniT"));
  // The deletion of a text goes through EliminaTraduzione, never the table's own.
  t->Elimina = [this, t] {
    // A pending edit is dropped before the key is read. The texts are refreshed only after a
    // successful deletion, the translations in either case.
    if (t->State() != dsBrowse) t->Cancel();
    const int chiave = t->FieldByName(QStringLiteral("KTesta"))->AsInteger();
    if (EliminaTraduzione(chiave)) t->Refresh();
    SelezionaTraduzioni();
  };
  traduzioni_ = new TXTable(this);
  traduzioni_->SetName(QStringLiteral("TTraduzioniR"));
  traduzioni_->SetDatabase(&Database());
  traduzioni_->SetTableName(QStringLiteral("TavoTraduzioniR"));
  // A new translation takes the key of the current text, which also keeps it within the filter set
  // by SelezionaTraduzioni.
  traduzioni_->OnNewRecord = [this](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("KTesta"))
        ->SetAsInteger(Tabella()->FieldByName(QStringLiteral("KTesta"))->AsInteger());
  };
  // The language's name beside its code.
  auto* lingua = traduzioni_->AddField<TXStringField>(QStringLiteral("_DsLingua"), 50);
  lingua->SetFieldKind(fkCalculated);
  lingua->SetDisplayLabel(QStringLiteral("Nome lingua"));
  // The name stays empty when the code is null, the lookup is not available or the language is not
  // found.
  traduzioni_->OnCalcFields = [this](TDataSet* ds) {
    const TXField* id = ds->FindField(QStringLiteral("IdLingua"));
    QString nome;
    if (id && !id->IsNull()) {
      TXlkTable* lingue = Lookup(QStringLiteral("lkLingue"), QStringLiteral("Lingue"));
      if (lingue && lingue->Locate(QStringLiteral("IdLingua"), id->AsInteger()))
        nome = lingue->FieldByName(QStringLiteral("DsLingua"))->AsString();
    }
    ds->FieldByName(QStringLiteral("_DsLingua"))->SetAsString(nome);
  };
}

void TDMPersTavoTraduzioni::InstallaRegole() {
  Tabella()->AfterScroll = [this](TDataSet*) { SelezionaTraduzioni(); };
  // Loads the translations of the row already current, without waiting for the first scroll.
  SelezionaTraduzioni();
}

void TDMPersTavoTraduzioni::SelezionaTraduzioni() {
  TXTable* t = Tabella();
  // Unsaved changes to a translation are discarded here, before the table is closed and its filter
  // replaced.
  if (traduzioni_->Active() && (traduzioni_->State() == dsEdit || traduzioni_->State() == dsInsert))
    traduzioni_->Cancel();
  traduzioni_->Close();
  // With no current text the key is -1, so the filter becomes "KTesta = -1" instead of keeping the
  // previous text's translations. The table is opened again only if the texts are open.
  const int chiave = t->Active() && !t->IsEmpty() ? t->FieldByName(QStringLiteral("KTesta"))->AsInteger() : -1;
  TXFiltroDataSet& filtro = traduzioni_->XFiltro();
  filtro.Active = true;
  filtro.Where = QStringLiteral("KTesta = ") + QString::number(chiave);
  filtro.OrderBy = QStringLiteral("IdLingua");
  if (t->Active()) traduzioni_->Open();
}

bool TDMPersTavoTraduzioni::EliminaTraduzione(int KTesta) {
  TXDatabase& db = Database();
  const auto informa = [](const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); };
  return EsitoRegola(informa, [&] {
    db.StartWriteTransaction();
    try {
      // The check runs inside the transaction, and an unknown key raises before anything is
      // deleted.
      if (db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM TavoTraduzioniT WHERE KTesta = :K"),
                         {{QStringLiteral("K"), KTesta}})
              .toInt() == 0)
        throw XException(QStringLiteral("Codice non trovato!"));
      db.ExecSQL(QStringLiteral("DELETE FROM TavoTraduzioniT WHERE KTesta = :K"), {{QStringLiteral("K"), KTesta}});
      db.ExecSQL(QStringLiteral("DELETE FROM TavoTraduzioniR WHERE KTesta = :K"), {{QStringLiteral("K"), KTesta}});
      db.Commit();
    } catch (...) {
      // Rolls back only while a transaction is still open, then passes the exception on to
      // EsitoRegola, outside the lambda.
      if (db.InTransaction()) db.Rollback();
      throw;
    }
    return true;
  });
}

QString TDMPersTavoTraduzioni::FileProposto() { return QDir::temp().filePath(QStringLiteral("traduzioni.xlsx")); }

int TDMPersTavoTraduzioni::Importa(const QString& file, int IdLingua, TXDatabase& login) {
  if (!UtenteCorrente().Admin)
    throw XException(QStringLiteral("Importazione delle traduzioni consentita solo agli amministratori"));
  if (file.trimmed().isEmpty() || !QFileInfo(file).isFile()) throw XException(viewsmsg::kNomeFileNonTrovato);
  const QList<QStringList> righe = LeggiFoglioExcel(file, QStringLiteral("Foglio1"));
  // A sheet without rows counts as nothing to import; the return also protects the access to
  // righe[0] below.
  if (righe.isEmpty()) return 0;
  // The columns by their header.
  int cChiave = -1, cTradotto = -1;
  // Headers may stand in any order and among other columns. If one appears twice, the last wins.
  for (int i = 0; i < righe[0].size(); ++i) {
    const QString h = righe[0][i].trimmed();
    if (h.compare(QLatin1String("KTesta"), Qt::CaseInsensitive) == 0) cChiave = i;
    if (h.compare(QLatin1String("Testo Tradotto"), Qt::CaseInsensitive) == 0) cTradotto = i;
  }
  if (cChiave < 0 || cTradotto < 0)
    throw XException(QStringLiteral("Il foglio Foglio1 deve avere le colonne KTesta e Testo Tradotto"));
  int scritte = 0;
  for (int r = 1; r < righe.size(); ++r) {
    const QStringList& riga = righe[r];
    // value() gives an empty text past the end of the list, needed because rows from an XLSX sheet
    // stop at their last stored cell.
    const QString chiaveTesto = riga.value(cChiave).trimmed();
    const QString tradotto = riga.value(cTradotto).trimmed();
    // A blank translation is skipped before its key is checked, so it neither erases a stored text
    // nor stops the import.
    if (tradotto.isEmpty()) continue;
    try {
      bool ok = false;
      // The key is read as a double because a numeric cell may arrive in decimal form. "12" and
      // "12.0" both give 12, while "12.5" differs from its whole part 12 and is refused, as is an
      // empty key.
      const double numero = chiaveTesto.toDouble(&ok);
      if (!ok || numero != double(qint64(numero))) throw XException(QStringLiteral("chiave non numerica"));
      const QVariantMap p{
          {QStringLiteral("K"), qint64(numero)}, {QStringLiteral("L"), IdLingua}, {QStringLiteral("T"), tradotto}};
      // Choosing between update and insert lets the same sheet be imported again: existing pairs
      // of key and language are overwritten, not duplicated.
      if (login.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM TraduzR WHERE KTesta = :K AND IdLingua = :L"), p)
              .toInt() > 0)
        login.ExecSQL(QStringLiteral("UPDATE TraduzR SET TestoTradotto = :T WHERE KTesta = :K AND IdLingua = :L"), p);
      else
        login.ExecSQL(QStringLiteral("INSERT INTO TraduzR ( KTesta, IdLingua, TestoTradotto ) VALUES ( :K, :L, :T )"),
                      p);
      ++scritte;
    } catch (const std::exception& e) {
      const auto* x = dynamic_cast<const XException*>(&e);
      MostraMessaggio(QStringLiteral("Numero : ") + chiaveTesto + QStringLiteral(" <") + tradotto +
                          QStringLiteral(">") + (x ? x->Message() : QString::fromUtf8(e.what())),
                      mtInformation, {mbOK});
      // The first failing row ends the import. Later rows are not tried, and the count returned
      // covers those written before it.
      break;
    }
  }
  return scritte;
}
