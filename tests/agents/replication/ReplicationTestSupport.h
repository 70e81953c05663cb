#pragma once
// Shared pieces of the replication tests: the shipped custom folder of a
// backend, a recording message presenter and in-memory data sets.

#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/KMessages.h"
#include "support/TestBackends.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <memory>

namespace tavotest {

inline QString ShippedCustomFolder(Backend b) {
  return SourceDir() + (b == Backend::SQLite ? "/custom/sqlite/" : "/custom/postgresql/");
}

// A copy of the shipped custom folder the test may change.
inline QString CopyCustomFolder(Backend b, const QString& target) {
  const QString source = ShippedCustomFolder(b);
  QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString rel = QDir(source).relativeFilePath(file);
    QDir().mkpath(QFileInfo(target + "/" + rel).absolutePath());
    QFile::copy(file, target + "/" + rel);
  }
  return target + "/";
}

inline long long Count(TXDatabase& db, const QString& sql, const QVariantMap& params = {}) {
  return db.ScalarValue(sql, params).toLongLong();
}

// An empty in-memory data set of the given fields (texts of 40 characters).
inline std::unique_ptr<TXCustomClientDataSet> MemoryDataSet(const QList<QPair<QString, TFieldType>>& fields) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? 40 : 0);
  ds->CreateDataSet();
  return ds;
}

struct RecordingMessages {
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter installed{presenter};
  QStringList Texts() const {
    QStringList out;
    for (const auto& r : presenter->Shown()) out << r.text;
    return out;
  }
};

}  // namespace tavotest
