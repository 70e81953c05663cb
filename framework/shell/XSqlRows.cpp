#include "framework/shell/XSqlRows.h"

#include "framework/data/XSQLStatement.h"

namespace {
XSqlParams UpperNames(const XSqlParams& params) {
  XSqlParams upper;
  for (auto it = params.cbegin(); it != params.cend(); ++it) {
    // A text is never null here (an empty code is a value of its own); Qt
    // would bind a null QString as NULL.
    const bool nullText = it.value().typeId() == QMetaType::QString && it.value().toString().isNull();
    upper.insert(it.key().toUpper(), nullText ? QVariant(QStringLiteral("")) : it.value());
  }
  return upper;
}
}  // namespace

std::vector<XSqlRow> SelectRows(TXDatabase& db, const QString& sql, const XSqlParams& params) {
  XSqlStatement st(db);
  st.Prepare(sql);
  st.Bind(UpperNames(params));
  st.Execute();
  std::vector<XSqlRow> rows;
  const auto& columns = st.Columns();
  while (st.Next()) {
    XSqlRow row;
    for (int i = 0; i < int(columns.size()); ++i) row.insert(columns[size_t(i)].name.toUpper(), st.Value(i));
    rows.push_back(std::move(row));
  }
  st.Finish();
  return rows;
}

int ExecuteCommand(TXDatabase& db, const QString& sql, const XSqlParams& params) {
  XSqlStatement st(db);
  st.Prepare(sql);
  st.Bind(UpperNames(params));
  st.ExecuteCommand();
  return st.RowsAffected();
}
