// The engine's binary stream (a format of our own).
#include "framework/data/XDBClient.Store.h"

#include "framework/data/XDataSetBase.Messages.h"

#include <QDataStream>
#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

using xdbclient::keepFreedMemory;

// ---------------------------------------------------------------------------
// Streams (a format of our own)

namespace {

// Turns an XStore into a binary packet and back, and moves packets between a dataset and a device,
// a file or a byte array. The writer puts out magic, version, field definitions, index
// definitions, change counter and rows, and the reader takes them in that order, so the two must
// change together. A load fills a separate store, checks each row against the field definitions
// read before it and rebuilds the undo log; only a complete store reaches the dataset. Packets
// that start like XML go to the XML reader instead. Appending to an open dataset differs: it keeps
// the store and takes over only row values.
const char kMagic[] = "TXCDS";
// The reader accepts only this exact number, so a change of layout needs a new one, and streams
// with the old one are then refused unless the reader learns both.
const quint32 kVersion = 1;

// The position of a tag is its value in the stream (vtNull is 0, vtOther is 9). Add new tags at
// the end: a tag put in the middle would make existing streams read as the wrong kinds.
enum ValueTag : quint8 {
  vtNull,
  vtInt,
  vtLongLong,
  vtBool,
  vtLongDouble,
  vtString,
  vtDateTime,
  vtBytes,
  vtDouble,
  vtOther
};

// Writes one tag byte and then a payload whose width ReadValue must match. A null keeps no type:
// whatever kind of null goes in, an invalid QVariant comes back.
void WriteValue(QDataStream& s, const QVariant& v) {
  if (v.isNull()) {
    s << quint8(vtNull);
    return;
  }
  switch (v.userType()) {
    case QMetaType::Int: s << quint8(vtInt) << qint32(v.toInt()); return;
    case QMetaType::LongLong: s << quint8(vtLongLong) << qint64(v.toLongLong()); return;
    case QMetaType::Bool: s << quint8(vtBool) << v.toBool(); return;
    case QMetaType::QString: s << quint8(vtString) << v.toString(); return;
    case QMetaType::QDateTime: {
      const QDateTime d = v.toDateTime();
      // Only the calendar day and the milliseconds since midnight are kept; a time zone or UTC
      // offset on the value is not.
      s << quint8(vtDateTime) << qint64(d.date().toJulianDay()) << qint32(d.time().msecsSinceStartOfDay());
      return;
    }
    case QMetaType::QByteArray: s << quint8(vtBytes) << v.toByteArray(); return;
    case QMetaType::Double: s << quint8(vtDouble) << v.toDouble(); return;
    default: break;
  }
  if (XIsFloatVariant(v)) {
    // Hexadecimal text keeps every bit of the 80-bit value.
    char buf[64];
    // The buffer cannot run short: a sign, some 17 hexadecimal digits, a point and an exponent
    // such as p-16445 stay below 30 characters. That is why the result's error code is not looked
    // at.
    auto r = std::to_chars(buf, buf + sizeof buf, v.value<long double>(), std::chars_format::hex);
    s << quint8(vtLongDouble) << QByteArray(buf, int(r.ptr - buf));
    return;
  }
  // A kind no stream holds would write a packet no read takes back.
  if (!v.metaType().hasRegisteredDataStreamOperators()) {
    s.setStatus(QDataStream::WriteFailed);
    return;
  }
  s << quint8(vtOther) << v;
}

// Reads what WriteValue wrote. QDataStream zeroes its target before reading, so past the end the
// tag is 0 and the result is a null; only the stream's status tells this from a real null, and
// callers must check it.
QVariant ReadValue(QDataStream& s) {
  quint8 tag = 0;
  s >> tag;
  switch (tag) {
    case vtNull: return {};
    case vtInt: {
      qint32 i;
      s >> i;
      return int(i);
    }
    case vtLongLong: {
      qint64 i;
      s >> i;
      return qlonglong(i);
    }
    case vtBool: {
      bool b;
      s >> b;
      return b;
    }
    case vtString: {
      QString t;
      s >> t;
      return t;
    }
    case vtDateTime: {
      qint64 jd;
      qint32 ms;
      s >> jd >> ms;
      return XDateTime(QDate::fromJulianDay(jd), QTime::fromMSecsSinceStartOfDay(ms));
    }
    case vtBytes: {
      QByteArray b;
      s >> b;
      return b;
    }
    case vtDouble: {
      double d;
      s >> d;
      return d;
    }
    case vtLongDouble: {
      QByteArray b;
      s >> b;
      long double v = 0;
      const char* p = b.constData();
      const char* end = p + b.size();
      bool neg = false;
      if (b.startsWith('-')) {
        neg = true;
        ++p;
      }
      const auto r = std::from_chars(p, end, v, std::chars_format::hex);
      // The number must use up the whole text. Trailing characters, an empty text or a value out
      // of range mark the stream as corrupt, which also stops the loops that read on from it.
      if (r.ec != std::errc() || r.ptr != end || p == end) {
        s.setStatus(QDataStream::ReadCorruptData);
        return {};
      }
      return XVariantFromFloat(neg ? -v : v);
    }
    case vtOther: {
      QVariant v;
      s >> v;
      return v;
    }
    default: s.setStatus(QDataStream::ReadCorruptData); return {};
  }
}

void WriteValues(QDataStream& s, const std::vector<QVariant>& values) {
  s << quint32(values.size());
  for (const QVariant& v : values) WriteValue(s, v);
}

std::vector<QVariant> ReadValues(QDataStream& s) {
  quint32 n = 0;
  s >> n;
  std::vector<QVariant> out;
  // Checked before the reserve, so that a damaged count, say 4000000000, does not ask for memory
  // for that many values. On a read error the list comes back shorter than its count, with the
  // error left in the status.
  if (n > 100000) {
    s.setStatus(QDataStream::ReadCorruptData);
    return out;
  }
  out.reserve(n);
  for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) out.push_back(ReadValue(s));
  return out;
}

}  // namespace

void XWriteStoreStream(const XStore& store, const TIndexDefs& indexes, QIODevice* device) {
  QDataStream s(device);
  // Fixed on both sides, so that the encoding of strings and variants does not depend on the Qt
  // release the program runs with.
  s.setVersion(QDataStream::Qt_6_0);
  s.writeRawData(kMagic, 5);
  s << kVersion;
  const TFieldDefs& defs = store.defs;
  s << quint32(defs.Count());
  for (const TFieldDef& d : defs)
    s << d.Name << qint32(d.DataType) << qint32(d.Size) << d.Required << qint32(d.Precision);
  s << quint32(indexes.Count());
  for (const TIndexDef& d : indexes)
    s << d.Name << d.Fields << qint32(d.Options.toInt()) << d.DescFields << d.CaseInsFields;
  s << quint64(store.changeSeq);
  s << quint32(store.records.size());
  // The undo log is not written. Status, originals and firstChange are enough for
  // XRebuildLoadedLog to make one step per changed record, so several edits of one record come
  // back as a single step.
  for (const auto& r : store.records) {
    s << quint8(r->status) << r->deleted << quint64(r->firstChange);
    WriteValues(s, r->values);
    s << bool(r->original);
    if (r->original) WriteValues(s, *r->original);
  }
  // One check at the end is enough, because QDataStream keeps its first error. By then the device
  // may already hold part of the packet.
  if (s.status() != QDataStream::Ok) xdataset::Raise("Errore in scrittura del flusso dati");
}

bool XPacketValueFits(const QVariant& value, const TFieldDef& def, bool strict) {
  if (!value.isValid() || value.isNull()) return true;
  const int t = value.userType();
  const TFieldType type = def.DataType;
  // The kind is checked in both modes, the range only when strict: 40000 in an ftSmallint field
  // passes a loose check and fails a strict one.
  auto integer = [&](qlonglong low, qlonglong high) {
    if (t != QMetaType::Int && t != QMetaType::LongLong) return false;
    if (!strict) return true;
    const qlonglong n = value.toLongLong();
    return n >= low && n <= high;
  };
  switch (type) {
    case ftSmallint: return integer(-32768, 32767);
    case ftWord: return integer(0, 65535);
    case ftInteger:
    case ftAutoInc: return integer(INT_MIN, INT_MAX);
    case ftLargeint: return t == QMetaType::Int || t == QMetaType::LongLong;
    case ftBoolean: return t == QMetaType::Bool;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return XIsFloatVariant(value) || t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return t == QMetaType::QDateTime && value.toDateTime().isValid();
    case ftString:
    case ftWideString:
    // A Size of 0 or less means no limit. The length is counted in UTF-16 units, as QString does.
    case ftGuid: return t == QMetaType::QString && (!strict || def.Size <= 0 || value.toString().size() <= def.Size);
    case ftMemo:
    case ftWideMemo:
    case ftBlob:
    case ftBytes: return t == QMetaType::QString || t == QMetaType::QByteArray;
    default: return true;
  }
}

bool XPacketRowFits(const XStore& store, const std::vector<QVariant>& values, const std::vector<QVariant>* original,
                    int status, bool deleted, int* badColumn) {
  // Stays -1 when the row fails as a whole (wrong number of values, missing originals); a column
  // index means that this column's value did not fit.
  if (badColumn) *badColumn = -1;
  const size_t n = size_t(store.defs.Count());
  if (values.size() != n || (original && original->size() != n)) return false;
  // A change of a row that existed is sent with the values it had.
  if ((status == usModified || status == usDeleted || (deleted && status != usInserted)) && !original) return false;
  for (size_t i = 0; i < n; ++i) {
    const TFieldDef& def = store.defs[int(i)];
    // Every value is of its field's kind. The values a save would write
    // (an inserted row's, a modified row's changed ones) keep the field's
    // size and range as well; the others came from the database as they
    // are (SQLite keeps a text longer than its column's size).
    const bool written =
        !deleted &&
        (status == usInserted || (status == usModified && original && XCompareValues(values[i], (*original)[i]) != 0));
    // For a text field of size 5, a modified row whose value "abcdefgh" equals its original
    // passes, since the value is not one to be saved. Had it been changed from "abc", the strict
    // check would refuse it. Originals are checked for kind only.
    if (!XPacketValueFits(values[i], def, written) || (original && !XPacketValueFits((*original)[i], def, false))) {
      if (badColumn) *badColumn = int(i);
      return false;
    }
  }
  return true;
}

// Needs status, originals and firstChange already set on the records. The entries hold plain
// pointers to records that store.records owns.
void XRebuildLoadedLog(XStore& store) {
  std::vector<XRecord*> changed;
  for (const auto& r : store.records)
    if (r->status != usUnmodified) changed.push_back(r.get());
  std::sort(changed.begin(), changed.end(),
            [](const XRecord* a, const XRecord* b) { return a->firstChange < b->firstChange; });
  store.log.clear();
  for (XRecord* r : changed) {
    // Each entry describes the record before its change: unmodified, not deleted, without original
    // or change number. An inserted record did not exist then, so its entry carries no values.
    XStore::LogEntry e{r, r->status != usInserted, {}, {}, nullptr, usUnmodified, false, 0};
    if (e.existed) e.values = r->original ? *r->original : r->values;
    store.log.push_back(std::move(e));
  }
}

std::shared_ptr<XStore> XReadStoreStream(QIODevice* device, TIndexDefs& indexes) {
  QDataStream s(device);
  s.setVersion(QDataStream::Qt_6_0);
  char magic[5] = {};
  quint32 version = 0;
  if (s.readRawData(magic, 5) != 5 || std::memcmp(magic, kMagic, 5) != 0)
    xdataset::Raise("Formato del flusso dati non riconosciuto");
  s >> version;
  if (version != kVersion) xdataset::Raise(QStringLiteral("Versione del flusso dati non supportata (%1)").arg(version));
  keepFreedMemory();
  auto store = std::make_shared<XStore>();
  quint32 nDefs = 0;
  s >> nDefs;
  for (quint32 i = 0; i < nDefs && s.status() == QDataStream::Ok; ++i) {
    QString name;
    qint32 type, size, precision;
    bool required;
    s >> name >> type >> size >> required >> precision;
    // Tested before the cast to the enum. A field type numbered above ftGuid is refused, so one
    // added after it needs this bound moved.
    if (type < 0 || type > ftGuid) xdataset::Raise("Flusso dati danneggiato");
    store->defs.Add(name, TFieldType(type), size, required).Precision = precision;
  }
  quint32 nIdx = 0;
  s >> nIdx;
  for (quint32 i = 0; i < nIdx && s.status() == QDataStream::Ok; ++i) {
    TIndexDef d;
    qint32 opt;
    s >> d.Name >> d.Fields >> opt >> d.DescFields >> d.CaseInsFields;
    d.Options = TIndexOptions::fromInt(opt);
    indexes.Add(d);
  }
  quint64 seq = 0;
  quint32 nRec = 0;
  s >> seq >> nRec;
  store->changeSeq = seq;
  for (quint32 i = 0; i < nRec && s.status() == QDataStream::Ok; ++i) {
    quint8 status;
    bool deleted, hasOriginal;
    quint64 first;
    s >> status >> deleted >> first;
    std::vector<QVariant> values = ReadValues(s);
    s >> hasOriginal;
    std::vector<QVariant> original;
    if (hasOriginal) original = ReadValues(s);
    // The stream's status comes first, because after a failed read the other variables hold only
    // part of a row. The bound on status also makes the cast to TUpdateStatus below valid.
    if (s.status() != QDataStream::Ok || status > usDeleted ||
        !XPacketRowFits(*store, values, hasOriginal ? &original : nullptr, status, deleted, nullptr))
      xdataset::Raise("Flusso dati danneggiato");
    XRecord* r = store->NewRecord(std::move(values));
    r->status = TUpdateStatus(status);
    r->deleted = deleted;
    r->firstChange = first;
    if (hasOriginal) {
      r->original = std::make_shared<const std::vector<QVariant>>(std::move(original));
    }
    // Counts 0 or 1, and needs status and deleted set first: a row inserted and then deleted adds
    // 0, as there is nothing to send for it.
    store->pending += store->Pending(r);
  }
  // Catches a stream cut before its rows: the record count then reads as 0 and the check inside
  // the loop never runs.
  if (s.status() != QDataStream::Ok) xdataset::Raise("Flusso dati danneggiato");
  XRebuildLoadedLog(*store);
  return store;
}

void TXCustomClientDataSet::SaveToStream(QIODevice* device) const { SaveToStream(device, dfBinary); }

void TXCustomClientDataSet::SaveToStream(QIODevice* device, TDataPacketFormat format) const {
  if (!Active() || !store_) xdataset::Raise(xdataset::kClosed);
  if (!device) xdataset::Raise("Flusso non valido");
  // Only dfXML gives XML; dfDefault ends up binary here, as just SaveToFile looks at a file name
  // to choose.
  if (format == dfXML)
    WriteXml(device);
  else
    XWriteStoreStream(*store_, indexDefs_, device);
}

void TXCustomClientDataSet::AdoptLoadedStore(std::shared_ptr<XStore> store, const TIndexDefs& indexes) {
  Close();
  // An index definition the dataset already has wins over one of the same name in the packet.
  for (const TIndexDef& d : indexes)
    if (!indexDefs_.Find(d.Name)) indexDefs_.Add(d);
  // Copied before the move below, which leaves the local pointer empty.
  fieldDefs_ = store->defs;
  store_ = std::move(store);
  Open();
}

void TXCustomClientDataSet::LoadFromStream(QIODevice* device) {
  if (!device) xdataset::Raise("Flusso non valido");
  // The XML packet starts with its declaration or its root.
  const QByteArray start = device->peek(64).trimmed();
  // Peeking leaves the bytes in place for whichever reader is chosen. The binary format begins
  // with its own letters, so it cannot be taken for XML.
  if (start.startsWith('<') || start.startsWith("\xEF\xBB\xBF")) {
    ReadXml(device);
    return;
  }
  TIndexDefs indexes;
  std::shared_ptr<XStore> store = XReadStoreStream(device, indexes);
  AdoptLoadedStore(std::move(store), indexes);
}

void TXCustomClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format) const {
  if (format == dfDefault) format = fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? dfXML : dfBinary;
  // Checked before the file is touched, and written beside it: the old
  // packet stays whole until the new one is complete.
  if (!Active() || !store_) xdataset::Raise(xdataset::kClosed);
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly))
    xdataset::Raise(QStringLiteral("Impossibile scrivere il file \"%1\"").arg(fileName));
  // If this raises, the QSaveFile is destroyed without a commit and drops what was written.
  SaveToStream(&f, format);
  if (!f.commit()) xdataset::Raise(QStringLiteral("Impossibile scrivere il file \"%1\"").arg(fileName));
}

void TXCustomClientDataSet::LoadFromFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) xdataset::Raise(QStringLiteral("Impossibile aprire il file \"%1\"").arg(fileName));
  LoadFromStream(&f);
}

// Sets the store and definitions without calling Close or Open, which LoadFromFile would do
// through AdoptLoadedStore. Only an XML packet can fill the parameters and props.
void TXCustomClientDataSet::ReadFileAtOpen(QMap<QString, QMap<QString, QString>>* props) {
  QFile f(fileName_);
  if (!f.open(QIODevice::ReadOnly)) xdataset::Raise(QStringLiteral("Impossibile aprire il file \"%1\"").arg(fileName_));
  const QByteArray start = f.peek(64).trimmed();
  TIndexDefs indexes;
  std::shared_ptr<XStore> store;
  if (start.startsWith('<') || start.startsWith("\xEF\xBB\xBF"))
    store = XReadXmlPacket(&f, indexes, optionalParams_, props);
  else
    store = XReadStoreStream(&f, indexes);
  for (const TIndexDef& d : indexes)
    if (!indexDefs_.Find(d.Name)) indexDefs_.Add(d);
  fieldDefs_ = store->defs;
  store_ = std::move(store);
}

void TXCustomClientDataSet::AppendData(const QByteArray& data, bool hitEOF) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  if (!Active()) {
    LoadFromStream(&buffer);
    // Set after the load, so that the Close and Open inside it cannot overwrite it.
    providerEOF_ = hitEOF;
    return;
  }
  CheckBrowseMode();
  const QByteArray start = buffer.peek(64).trimmed();
  TIndexDefs indexes;
  QVariantMap params;
  std::shared_ptr<XStore> more = start.startsWith('<') || start.startsWith("\xEF\xBB\xBF")
                                     ? XReadXmlPacket(&buffer, indexes, params, nullptr)
                                     : XReadStoreStream(&buffer, indexes);
  // Fields must match in order, name (ignoring case) and type, and may not be wider than here:
  // size 20 goes into 30, but 30 into 20 is refused. The packet is fully read by now, so a refusal
  // leaves the existing rows untouched.
  const TFieldDefs& mine = store_->defs;
  bool same = more->defs.Count() == mine.Count();
  for (int i = 0; same && i < mine.Count(); ++i)
    same = more->defs[i].Name.compare(mine[i].Name, Qt::CaseInsensitive) == 0 &&
           more->defs[i].DataType == mine[i].DataType && more->defs[i].Size <= mine[i].Size;
  if (!same) xdataset::Raise("Il pacchetto non ha i campi del dataset");
  // Asked before rows are added, since afterwards the answer would be lost. A packet row modified
  // from 10 to 12 comes in as an unmodified 12 with a new id, and deleted rows are left out, so
  // neither the log nor the pending count grows.
  const bool wasEmpty = IsEmpty();
  // The rows as the provider would give them: their current values, no change.
  for (auto& r : more->records)
    if (!r->deleted) store_->NewRecord(std::move(r->values));
  providerEOF_ = hitEOF;
  if (State() != dsBrowse) return;
  ResyncAfterChange();
  if (wasEmpty) First();
}
