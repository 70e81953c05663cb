/*
 * Composes the SQL of the row transfer as text and runs none of it. ElencoCampi and CondizioneJoin
 * make the lists and conditions that the send methods set into their templates, where C is the
 * concentrator's table and O the company's source. A send updates what differs, inserts what is
 * missing and marks what has vanished; a receive copies rows and then clears them. Rows changed by
 * a send get KTrasferimento = 0, and the caller uses the affected-row counts to decide whether to
 * flag the device.
 */
#include "agents/replication/XzqvReplicaIstruzioni.h"

#include "agents/replication/ReplicaConfig.h"
#include "framework/data/XDialect.h"

#include <QStringList>

namespace {

// With a semicolon at both ends, a search for ;NAME; matches whole names only: IdConto is not
// found in ;IdContoTp;. An empty list becomes a lone semicolon and matches nothing.
QString framed(const QString& list) {
  QString s = list.trimmed();
  if (!s.startsWith(QLatin1Char(';'))) s.prepend(QLatin1Char(';'));
  if (!s.endsWith(QLatin1Char(';'))) s.append(QLatin1Char(';'));
  return s;
}

// The administrator's filter of an In line, bracketed so that an OR in it
// cannot reach the rows of other devices.
QString filtroRicezione(const QString& filtro) {
  const QString f = filtro.trimmed();
  return f.isEmpty() ? QString() : QStringLiteral(" AND ( ") + f + QStringLiteral(" )");
}

QString qualified(const QString& alias, const QString& name) {
  return alias.isEmpty() ? name : alias + QLatin1Char('.') + name;
}

}  // namespace

// Walks the concentrator's columns in order and keeps those the company source also has, so two
// mode 0 calls with different aliases match position by position, as INSERT ... SELECT needs. With
// Semplice columns IdConto and Note and key IdConto, mode 0 on O gives O.IdConto, O.Note; mode 1
// gives C.Note = O.Note; mode 2 gives C.Note <> O.Note. The result is empty when no column is
// left, which callers must test.
QString TXIstruzioniReplica::ElencoCampi(const QList<TXColonnaReplica>& colonneC,
                                         const QList<TXColonnaReplica>& colonneO, int modo, const QString& esclusi,
                                         const QString& a1, const QString& a2, const QString& chiavi) const {
  const QString keys = framed(chiavi).toUpper();
  const XSqlDialect& d = XSqlDialect::ForKind(kind_);
  QStringList out;
  for (const TXColonnaReplica& c : colonneC) {
    if (TXReplicaConfig::CampoEscluso(esclusi, c.nome, kind_)) continue;
    const TXColonnaReplica* o = nullptr;
    for (const TXColonnaReplica& x : colonneO) {
      if (x.nome.compare(c.nome, Qt::CaseInsensitive) == 0) {
        o = &x;
        break;
      }
    }
    if (!o || o->identita || c.identita) continue;
    const QString& n = o->nome;
    if (modo == 0) {
      out << qualified(a1, n);
      continue;
    }
    if (keys.contains(QLatin1Char(';') + n.toUpper() + QLatin1Char(';'))) continue;
    if (modo == 1) {
      out << qualified(a1, n) + QStringLiteral(" = ") + qualified(a2, n);
    } else if (SqlServer()) {
      // A bare <> is not true when one side is NULL, hence the ISNULL around dates and memos. SQL
      // Server reads '' as 1900-01-01 for a date. Memos are converted because text and ntext
      // cannot be compared with <>.
      switch (o->tipo) {
        case TXColonnaReplica::Data:
          out << QStringLiteral("ISNULL( %1, '') <> ISNULL( %2, '' )").arg(qualified(a1, n), qualified(a2, n));
          break;
        case TXColonnaReplica::Memo:
          out << QStringLiteral(
                     "CONVERT( Nvarchar( 4000 ), ISNULL( %1, '')) <> CONVERT( Nvarchar( 4000 ), ISNULL( %2, '' ))")
                     .arg(qualified(a1, n), qualified(a2, n));
          break;
        default: out << qualified(a1, n) + QStringLiteral(" <> ") + qualified(a2, n);
      }
    } else {
      // PostgreSQL rejects '' as a date, so dates use the dialect's NULL-aware comparison instead.
      switch (o->tipo) {
        case TXColonnaReplica::Data: out << d.IsDistinctFrom(qualified(a1, n), qualified(a2, n)); break;
        case TXColonnaReplica::Memo:
          out << QStringLiteral("COALESCE( %1, '') <> COALESCE( %2, '' )").arg(qualified(a1, n), qualified(a2, n));
          break;
        default: out << qualified(a1, n) + QStringLiteral(" <> ") + qualified(a2, n);
      }
    }
  }
  return out.join(modo == 2 ? QStringLiteral(" or ") : QStringLiteral(", "));
}

// Keys IdConto;IdRiga with C and O give C.IdConto = O.IdConto and C.IdRiga = O.IdRiga. Without a
// second alias the terms become C.IdConto IS NULL and so on, which after a LEFT JOIN finds rows
// without a partner. An empty list gives an empty text.
QString TXIstruzioniReplica::CondizioneJoin(const QString& chiavi, const QString& a1, const QString& a2) {
  QString keys = chiavi.trimmed();
  if (!keys.endsWith(QLatin1Char(';'))) keys += QLatin1Char(';');
  QStringList terms;
  for (const QString& k : keys.split(QLatin1Char(';'))) {
    const QString key = k.trimmed();
    if (key.isEmpty()) continue;
    terms << (a2.isEmpty() ? qualified(a1, key) + QStringLiteral(" IS NULL")
                           : qualified(a1, key) + QStringLiteral(" = ") + qualified(a2, key));
  }
  return terms.join(QStringLiteral(" and "));
}

QString TXIstruzioniReplica::Id(const QString& dispositivo) const {
  return XSqlDialect::ForKind(kind_).LetteraleSQLUnicode(dispositivo);
}

QString TXIstruzioniReplica::Sonda(const QString& sorgente) const {
  return XSqlDialect::ForKind(kind_).ApplyRowLimit(QStringLiteral("SELECT * FROM ") + sorgente, 1);
}

QString TXIstruzioniReplica::del(const QString& conc) const {
  return (SqlServer() ? QStringLiteral("DELETE ") : QStringLiteral("DELETE FROM ")) + conc;
}

QString TXIstruzioniReplica::CopiaRicezione(const QString& conc, const QString& src, const QString& cols,
                                            const QString& dispositivo, const QString& filtro) const {
  const QString f = filtroRicezione(filtro);
  // The values go in with a single arg() call: chained calls would search the inserted text for
  // markers again and alter a filter such as LIKE '%1'.
  const QString select =
      QStringLiteral("SELECT %1 FROM %2 WHERE IdDispositivo=%3%4").arg(cols, conc, Id(dispositivo), f);
  // SQLite takes no bracket around the SELECT of an INSERT.
  if (SqlServer()) return QStringLiteral("INSERT INTO %1 (%2) (%3)").arg(ZT4(src), cols, select);
  return QStringLiteral("INSERT INTO %1 (%2) %3").arg(ZT4(src), cols, select);
}

// Needs the heads already copied and the concentrator's rows still there, so it runs between
// CopiaRicezione and EliminaRicevuti. It has no device condition: each company head with a
// matching device, type and key gets its Firma.
QString TXIstruzioniReplica::CopiaFirme(const QString& conc, const QString& src) const {
  if (SqlServer()) {
    return QStringLiteral(
               "UPDATE %1 SET Firma = TT.Firma FROM %1 T JOIN %2 TT ON TT.IdDispositivo = T.IdDispositivo "
               "AND TT.FlTipoDocumento = T.FlTipoDocumento AND TT.KDocumentoT = T.KDocumentoT")
        .arg(ZT4(src), conc);
  }
  return QStringLiteral(
             "UPDATE %1 AS T SET Firma = TT.Firma FROM %2 TT WHERE TT.IdDispositivo = T.IdDispositivo "
             "AND TT.FlTipoDocumento = T.FlTipoDocumento AND TT.KDocumentoT = T.KDocumentoT")
      .arg(ZT4(src), conc);
}

QString TXIstruzioniReplica::EliminaRicevuti(const QString& conc, const QString& dispositivo,
                                             const QString& filtro) const {
  return del(conc) + QStringLiteral(" WHERE IdDispositivo=") + Id(dispositivo) + filtroRicezione(filtro);
}

// For FVCClienti this and AzzeraClientiModificati take the place of EliminaRicevuti: CN rows
// leave, CL rows stay with their flag cleared.
QString TXIstruzioniReplica::EliminaClientiNuovi(const QString& conc, const QString& dispositivo,
                                                 const QString& filtro) const {
  return del(conc) + QStringLiteral(" WHERE IdContoTp='CN' AND IdDispositivo=") + Id(dispositivo) +
         filtroRicezione(filtro);
}

QString TXIstruzioniReplica::AzzeraClientiModificati(const QString& conc, const QString& dispositivo,
                                                     const QString& filtro) const {
  return QStringLiteral(
             "UPDATE %1 Set FlModificato = 0 WHERE IdContoTp='CL' AND FlModificato = 1 AND IdDispositivo=%2%3")
      .arg(conc, Id(dispositivo), filtroRicezione(filtro));
}

QString TXIstruzioniReplica::AzzeraDatiDispositivo(const QString& dispositivo) const {
  return QStringLiteral("UPDATE FVCDispositivi SET FlDatiDispositivoModificati=0 WHERE IdDispositivo=") +
         Id(dispositivo);
}

// Only a row that differs is touched, so the row count tells the caller whether the device has
// anything new. The set list must carry alias C on SQL Server and none elsewhere.
QString TXIstruzioniReplica::AggiornaDispositivo(const QString& conc, const QString& src, const QString& set,
                                                 const QString& diff, const QString& dispositivo) const {
  if (SqlServer()) {
    return QStringLiteral(
               "UPDATE C SET C.KTrasferimento = 0, C.FLRecEliminato = 0 , %1 FROM %2 C INNER JOIN %3 O ON "
               "O.IdDispositivo=C.IdDispositivo AND O.IdDispositivo=%4 WHERE %5")
        .arg(set, conc, ZT4(src), Id(dispositivo), diff);
  }
  // The bracket holds the or terms of the difference together; AND binds tighter, and without it a
  // later term would escape the device condition.
  return QStringLiteral(
             "UPDATE %2 AS C SET KTrasferimento = 0, FLRecEliminato = 0 , %1 FROM %3 O WHERE "
             "O.IdDispositivo=C.IdDispositivo AND O.IdDispositivo=%4 AND ( %5 )")
      .arg(set, conc, ZT4(src), Id(dispositivo), diff);
}

// The LEFT JOIN with IS NULL leaves only a company row the concentrator lacks, so a second run
// inserts nothing. ocols needs alias O because both sides have IdDispositivo.
QString TXIstruzioniReplica::InserisciDispositivo(const QString& conc, const QString& src, const QString& cols,
                                                  const QString& ocols, const QString& dispositivo) const {
  return QStringLiteral(
             "INSERT INTO %1 (%2) SELECT %3 FROM %4 O LEFT JOIN %1 C ON O.IdDispositivo=C.IdDispositivo "
             "WHERE C.IdDispositivo IS NULL AND O.IdDispositivo=%5")
      .arg(conc, cols, ocols, ZT4(src), Id(dispositivo));
}

QString TXIstruzioniReplica::InvioTotaleDispositivo(const QString& conc, const QString& dispositivo) const {
  return QStringLiteral("UPDATE %1 SET KTrasferimento=0, FlInvioTotale = 1 WHERE IdDispositivo=%2")
      .arg(conc, Id(dispositivo));
}

QString TXIstruzioniReplica::SvuotaPerRicarica(const QString& conc, const QString& dispositivo) const {
  return EliminaRicevuti(conc, dispositivo);
}

// A marked row that the source offers again is revived by the FLRecEliminato = 1 test even when no
// column differs. filtro follows join directly, so it must be empty or start with its own AND.
QString TXIstruzioniReplica::AggiornaAgente(const QString& conc, const QString& src, const QString& set,
                                            const QString& join, const QString& filtro, const QString& diff,
                                            const QString& dispositivo) const {
  if (SqlServer()) {
    return QStringLiteral(
               "UPDATE C SET C.KTrasferimento = 0, C.FLRecEliminato = 0 , %1 FROM %2 C INNER JOIN %3 O ON "
               "%4%5 AND C.IdDispositivo=%6 WHERE ( %7 ) OR ( C.FLRecEliminato = 1 )")
        .arg(set, conc, ZT4(src), join, filtro, Id(dispositivo), diff);
  }
  return QStringLiteral(
             "UPDATE %2 AS C SET KTrasferimento = 0, FLRecEliminato = 0 , %1 FROM %3 O WHERE "
             "%4%5 AND C.IdDispositivo=%6 AND ( ( %7 ) OR ( C.FLRecEliminato = 1 ) )")
      .arg(set, conc, ZT4(src), join, filtro, Id(dispositivo), diff);
}

// The device belongs in the ON clause, or another device's copy of the same key would pass for
// this one's. The filter belongs in the WHERE: a LEFT JOIN keeps each O row whatever ON says, so
// there it would hold nothing back.
QString TXIstruzioniReplica::InserisciAgente(const QString& conc, const QString& src, const QString& cols,
                                             const QString& ocols, const QString& join, const QString& cnull,
                                             const QString& filtro, const QString& dispositivo) const {
  return QStringLiteral(
             "INSERT INTO %1 (%2, IdDispositivo) SELECT %3, %4 as IdDispositivo FROM %5 O LEFT JOIN %1 C ON "
             "%6 AND C.IdDispositivo=%7 WHERE %8%9")
      .arg(conc, cols, ocols, XSqlDialect::StringLiteral(dispositivo), ZT4(src), join, Id(dispositivo), cnull, filtro);
}

// Here the filter stays with the join, so a row whose source no longer passes it counts as
// vanished too. Rows already marked are left out, which keeps the count of an unchanged run at 0.
QString TXIstruzioniReplica::MarcaEliminati(const QString& conc, const QString& src, const QString& join,
                                            const QString& onull, const QString& filtro,
                                            const QString& dispositivo) const {
  if (SqlServer()) {
    return QStringLiteral(
               "UPDATE C SET C.KTrasferimento = 0, FLRecEliminato = 1 FROM %1 C LEFT JOIN %2 O ON %3%4 "
               "WHERE %5 and C.IdDispositivo=%6 and C.FLRecEliminato <> 1")
        .arg(conc, ZT4(src), join, filtro, onull, Id(dispositivo));
  }
  return QStringLiteral(
             "UPDATE %1 AS C SET KTrasferimento = 0, FLRecEliminato = 1 WHERE NOT EXISTS ( SELECT 1 FROM %2 O "
             "WHERE %3%4 ) and C.IdDispositivo=%5 and C.FLRecEliminato <> 1")
      .arg(conc, ZT4(src), join, filtro, Id(dispositivo));
}

QString TXIstruzioniReplica::EliminaMarcati(const QString& conc, const QString& dispositivo) const {
  return del(conc) + QStringLiteral(" WHERE FLRecEliminato = 1 and IdDispositivo=") + Id(dispositivo);
}

QString TXIstruzioniReplica::AzzeraTrasferimento(const QString& conc, const QString& dispositivo) const {
  return QStringLiteral("UPDATE %1 SET KTrasferimento=0 WHERE IdDispositivo=%2 AND KTrasferimento<>0")
      .arg(conc, Id(dispositivo));
}

QString TXIstruzioniReplica::SegnalaDatiZT4Modificati(const QString& dispositivo) const {
  return QStringLiteral("UPDATE FVCDispositivi SET FlDatiZT4Modificati=1 WHERE IdDispositivo=") + Id(dispositivo);
}

// Covers all devices at once: rows go when their device is not in vFVTavoDispositivi, so an empty
// view empties the table.
QString TXIstruzioniReplica::EliminaObsoleti(const QString& t) const {
  if (SqlServer()) {
    return QStringLiteral(
               "DELETE C FROM %1 C LEFT JOIN %2 O ON O.IdDispositivo=C.IdDispositivo WHERE O.IdDispositivo IS NULL")
        .arg(t, ZT4(QStringLiteral("vFVTavoDispositivi")));
  }
  // The outer column needs the table's name: a bare IdDispositivo would mean O's own, and with
  // devices in the view NOT EXISTS would then find nothing to delete.
  return QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS ( SELECT 1 FROM %2 O WHERE O.IdDispositivo=%1.IdDispositivo )")
      .arg(t, ZT4(QStringLiteral("vFVTavoDispositivi")));
}
