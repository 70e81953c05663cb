// The XML packet of the in-memory dataset (docs/DATASETS.md, "XML packet"):
// field definitions with their properties, index definitions, optional
// parameters, rows with status, originals and change order. Every value
// carries its kind, so that a packet read back holds the same values.
#include "framework/data/XDBClient.Links.h"
#include "framework/data/XDBClient.Store.h"

#include "framework/data/XDataSetBase.Messages.h"

#include <QBuffer>
#include <QDataStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <charconv>

namespace {

// The position of a name here is the numeric value of its field type. WriteXml indexes the table
// with int(d.DataType), and XReadXmlPacket searches it and casts the position found back to
// TFieldType, so "String" at position 1 stands for type 1 both ways. Entries must keep the order
// of the enumeration, and renaming one makes packets that hold the old name fail on load.
constexpr const char* kXmlTypeNames[] = {"Unknown",  "String",  "WideString", "Smallint", "Integer",   "Word",
                                         "Largeint", "AutoInc", "Boolean",    "Float",    "Currency",  "BCD",
                                         "FMTBcd",   "Date",    "Time",       "DateTime", "TimeStamp", "Memo",
                                         "WideMemo", "Blob",    "Bytes",      "Guid"};
// Stops the build when the table length differs from ftGuid + 1. It catches a missing or extra
// name, but not two names that are swapped.
static_assert(sizeof(kXmlTypeNames) / sizeof(kXmlTypeNames[0]) == ftGuid + 1);

// Indexed by the numeric record status when writing; the reader searches positions 0 to usDeleted.
// A row without the attribute counts as unmodified, which is why the writer leaves that status
// out.
const char* const kXmlStatus[] = {"unmodified", "modified", "inserted", "deleted"};

// Being [[noreturn]], it lets the readers use a value right after its check, with no error path of
// their own to carry back.
[[noreturn]] void XmlDamaged(const QString& why) {
  xdataset::Raise(QStringLiteral("Pacchetto XML non valido: %1").arg(why));
}

// A text XML keeps as it is: no carriage return (read back as a line feed),
// no control character, no lone half of a surrogate pair.
bool XmlSafeText(const QString& t) {
  const qsizetype n = t.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = t[i].unicode();
    if (c == 0x9 || c == 0xA) continue;
    // A carriage return (0xD) falls under the first test and makes the whole text go out as UTF-16
    // units instead.
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high half needs a low half straight after it. The pair is then stepped over together, so
      // that the low half is not taken for a lone one in the next turn.
      if (i + 1 >= n || t[i + 1].unicode() < 0xDC00 || t[i + 1].unicode() > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// With no precision given, std::to_chars writes the shortest text that reads back as the same
// value, without a "0x" prefix: 1.5 becomes "1.8p+0". The buffer gets no terminating zero, so the
// length comes from r.ptr.
QString HexFloat(long double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}

// Kept apart from HexFloat so that the digits are those of a double: 0.1 becomes
// "1.999999999999ap-4". ReadXmlValue parses it with ParseHex<double> to match.
QString HexDouble(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}

// Reads back what HexFloat and HexDouble write; T sets the precision and must be the type that was
// written. std::from_chars does not depend on the locale, so the decimal point stays a point
// everywhere.
template <typename T>
T ParseHex(const QString& text) {
  const QByteArray b = text.toLatin1();
  const char* p = b.constData();
  const char* end = p + b.size();
  bool neg = false;
  // The sign is taken off first and put back on the result: "-1.8p+0" is parsed as 1.5 and
  // returned as -1.5. Negating at the end also keeps a negative zero.
  if (p != end && *p == '-') {
    neg = true;
    ++p;
  }
  T v = 0;
  const auto r = std::from_chars(p, end, v, std::chars_format::hex);
  // Empty text, a number out of range and leftover characters after the number are all refused, so
  // a cut or edited value is not half read.
  if (r.ec != std::errc() || r.ptr != end) XmlDamaged(QStringLiteral("numero \"%1\"").arg(text));
  return neg ? -v : v;
}

// The T attribute names the kind of the value, and ReadXmlValue has one branch for each letter
// used here. A new kind needs its letter added on both sides, since the reader raises on a letter
// it does not know.
void WriteXmlValue(QXmlStreamWriter& w, const QVariant& v) {
  // A null goes out as an empty <N/> and comes back as an invalid QVariant, so the type of a typed
  // null is not kept. The element is still written because values are matched to fields by
  // position.
  if (v.isNull()) {
    w.writeEmptyElement(QStringLiteral("N"));
    return;
  }
  w.writeStartElement(QStringLiteral("V"));
  switch (v.userType()) {
    case QMetaType::Int:
      // Attributes have to be written straight after the start element and before any text, hence
      // this order in each branch.
      w.writeAttribute(QStringLiteral("T"), QStringLiteral("i"));
      w.writeCharacters(QString::number(v.toInt()));
      break;
    case QMetaType::LongLong:
      w.writeAttribute(QStringLiteral("T"), QStringLiteral("l"));
      w.writeCharacters(QString::number(v.toLongLong()));
      break;
    case QMetaType::Bool:
      w.writeAttribute(QStringLiteral("T"), QStringLiteral("b"));
      w.writeCharacters(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
      break;
    case QMetaType::QString: {
      const QString t = v.toString();
      if (XmlSafeText(t)) {
        w.writeAttribute(QStringLiteral("T"), QStringLiteral("s"));
        w.writeCharacters(t);
      } else {
        // The UTF-16 units as they are, so that nothing is normalised.
        w.writeAttribute(QStringLiteral("T"), QStringLiteral("u"));
        QByteArray units;
        units.reserve(t.size() * 2);
        for (const QChar c : t) {
          // Low byte first: the unit 0x0041 gives the bytes 41 00. ReadXmlValue joins them in the
          // same order, whatever the byte order of the machine.
          units.append(char(c.unicode() & 0xFF));
          units.append(char(c.unicode() >> 8));
        }
        w.writeCharacters(QString::fromLatin1(units.toBase64()));
      }
      break;
    }
    case QMetaType::QDateTime:
      w.writeAttribute(QStringLiteral("T"), QStringLiteral("t"));
      // The text holds the date and time down to milliseconds but no offset or time zone. The
      // reader parses with the same pattern, so the two must change together.
      w.writeCharacters(v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
      break;
    case QMetaType::QByteArray:
      w.writeAttribute(QStringLiteral("T"), QStringLiteral("x"));
      w.writeCharacters(QString::fromLatin1(v.toByteArray().toBase64()));
      break;
    case QMetaType::Double:
      w.writeAttribute(QStringLiteral("T"), QStringLiteral("d"));
      w.writeCharacters(HexDouble(v.toDouble()));
      break;
    default:
      // The wide float kind has no case label of its own in the switch, so it is recognised here,
      // before the general stream form.
      if (XIsFloatVariant(v)) {
        // Hexadecimal text keeps every bit of the 80-bit value.
        w.writeAttribute(QStringLiteral("T"), QStringLiteral("e"));
        w.writeCharacters(HexFloat(v.value<long double>()));
      } else {
        // A kind no stream holds would write a packet no read takes back.
        if (!v.metaType().hasRegisteredDataStreamOperators()) xdataset::Raise("Errore in scrittura del pacchetto XML");
        QByteArray bytes;
        QDataStream s(&bytes, QIODevice::WriteOnly);
        // The stream version is fixed so that the bytes do not depend on the Qt version that
        // writes them. ReadXmlValue sets the same one; changing either side alone breaks the "q"
        // values.
        s.setVersion(QDataStream::Qt_6_0);
        s << v;
        w.writeAttribute(QStringLiteral("T"), QStringLiteral("q"));
        w.writeCharacters(QString::fromLatin1(bytes.toBase64()));
      }
      break;
  }
  w.writeEndElement();
}

// Expects the reader on the start of a value element and leaves it on that element's end, which is
// what lets the callers go on with readNextStartElement.
QVariant ReadXmlValue(QXmlStreamReader& r) {
  if (r.name() == QLatin1String("N")) {
    // Moves to the end of <N/>. Without it the caller's next readNextStartElement would meet that
    // end, return false and cut the list of values short.
    r.skipCurrentElement();
    return {};
  }
  if (r.name() != QLatin1String("V")) XmlDamaged(QStringLiteral("elemento <%1> inatteso").arg(r.name().toString()));
  // The attribute is taken before readElementText, which moves the reader past the start element
  // and its attributes.
  const QString type = r.attributes().value(QLatin1String("T")).toString();
  const QString text = r.readElementText();
  // readElementText sets an error when it meets a child element, so a value with markup inside it
  // is refused here.
  if (r.hasError()) XmlDamaged(r.errorString());
  bool ok = true;
  QVariant out;
  if (type == QLatin1String("i"))
    out = text.toInt(&ok);
  else if (type == QLatin1String("l"))
    out = text.toLongLong(&ok);
  else if (type == QLatin1String("b"))
    out = text == QLatin1String("1");
  else if (type == QLatin1String("s"))
    out = text;
  else if (type == QLatin1String("u")) {
    const QByteArray units = QByteArray::fromBase64(text.toLatin1());
    // Two bytes make one unit, and the loop below fills each place, so the string needs no initial
    // content: 41 00 gives 0x0041.
    QString t(units.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < t.size(); ++i)
      t[i] = QChar(char16_t(quint8(units[2 * i]) | (quint8(units[2 * i + 1]) << 8)));
    out = t;
  } else if (type == QLatin1String("t")) {
    const QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // An unreadable date only clears ok here; the value built on the next line is dropped when the
    // check at the end raises.
    ok = d.isValid();
    out = XDateTime(d.date(), d.time());
  } else if (type == QLatin1String("x"))
    out = QByteArray::fromBase64(text.toLatin1());
  else if (type == QLatin1String("d"))
    out = ParseHex<double>(text);
  else if (type == QLatin1String("e"))
    out = XVariantFromFloat(ParseHex<long double>(text));
  else if (type == QLatin1String("q")) {
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QDataStream s(&bytes, QIODevice::ReadOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s >> out;
    // Bytes that stop too early leave the stream in an error status, which turns into the same
    // message as a bad number.
    ok = s.status() == QDataStream::Ok;
  } else {
    XmlDamaged(QStringLiteral("tipo di valore \"%1\"").arg(type));
  }
  // The text is cut to 40 characters, as a damaged value may be a long Base64 block.
  if (!ok) XmlDamaged(QStringLiteral("valore \"%1\"").arg(text.left(40)));
  return out;
}

// Values carry no field name: their order is the order of the field definitions, for the current
// values and the originals alike.
void WriteXmlValues(QXmlStreamWriter& w, const std::vector<QVariant>& values) {
  for (const QVariant& v : values) WriteXmlValue(w, v);
}

// The values inside the current element, up to its end.
std::vector<QVariant> ReadXmlValues(QXmlStreamReader& r, std::vector<QVariant>* original) {
  std::vector<QVariant> out;
  while (r.readNextStartElement()) {
    // The originals are read by a nested call and kept out of the current values, so their place
    // in the row does not shift any column. The nested call passes no target, and a second level
    // of <ORIGINAL> therefore raises.
    if (r.name() == QLatin1String("ORIGINAL")) {
      if (!original) XmlDamaged(QStringLiteral("<ORIGINAL> fuori posto"));
      *original = ReadXmlValues(r, nullptr);
      continue;
    }
    out.push_back(ReadXmlValue(r));
  }
  return out;
}

// A missing or empty attribute counts as 0, which matches the writer leaving out a zero Size or
// Precision and a false Required. Text that is no integer raises.
int XmlInt(const QXmlStreamAttributes& a, const char* name) {
  bool ok = true;
  const QStringView v = a.value(QLatin1String(name));
  const int n = v.isEmpty() ? 0 : v.toInt(&ok);
  if (!ok) XmlDamaged(QStringLiteral("attributo %1").arg(QLatin1String(name)));
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------

void TXCustomClientDataSet::WriteXml(QIODevice* device) const {
  QXmlStreamWriter w(device);
  // The line breaks and indents fall between elements, where the reader's readNextStartElement
  // steps over them; they do not enter the text of a value.
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(1);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("DATAPACKET"));
  w.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
  w.writeAttribute(QStringLiteral("ChangeSeq"), QString::number(store_->changeSeq));
  // METADATA has to come before ROWDATA: the reader takes the column count from the definitions it
  // holds when it reaches the rows.
  w.writeStartElement(QStringLiteral("METADATA"));
  w.writeStartElement(QStringLiteral("FIELDS"));
  for (const TFieldDef& d : store_->defs) {
    w.writeStartElement(QStringLiteral("FIELD"));
    w.writeAttribute(QStringLiteral("Name"), d.Name);
    w.writeAttribute(QStringLiteral("Type"), QLatin1String(kXmlTypeNames[int(d.DataType)]));
    if (d.Size) w.writeAttribute(QStringLiteral("Size"), QString::number(d.Size));
    if (d.Precision) w.writeAttribute(QStringLiteral("Precision"), QString::number(d.Precision));
    if (d.Required) w.writeAttribute(QStringLiteral("Required"), QStringLiteral("1"));
    // The definition comes from the store, but the properties come from the live field object of
    // the same name. The qualified call goes to the base class search and not to the sorted name
    // list of this class.
    const QMap<QString, QString> props = TPropReader::Read(TDataSet::FindField(d.Name));
    for (auto it = props.begin(); it != props.end(); ++it) {
      w.writeStartElement(QStringLiteral("PROP"));
      w.writeAttribute(QStringLiteral("Name"), it.key());
      w.writeCharacters(it.value());
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeStartElement(QStringLiteral("INDEXES"));
  for (const TIndexDef& d : indexDefs_) {
    // An empty element still takes the attributes written after it and closes itself, so there is
    // no writeEndElement in this loop.
    w.writeEmptyElement(QStringLiteral("INDEX"));
    w.writeAttribute(QStringLiteral("Name"), d.Name);
    w.writeAttribute(QStringLiteral("Fields"), d.Fields);
    w.writeAttribute(QStringLiteral("Options"), QString::number(d.Options.toInt()));
    if (!d.DescFields.isEmpty()) w.writeAttribute(QStringLiteral("DescFields"), d.DescFields);
    if (!d.CaseInsFields.isEmpty()) w.writeAttribute(QStringLiteral("CaseInsFields"), d.CaseInsFields);
  }
  w.writeEndElement();
  w.writeStartElement(QStringLiteral("PARAMS"));
  for (auto it = optionalParams_.begin(); it != optionalParams_.end(); ++it) {
    w.writeStartElement(QStringLiteral("PARAM"));
    w.writeAttribute(QStringLiteral("Name"), it.key());
    WriteXmlValue(w, it.value());
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndElement();  // METADATA
  w.writeStartElement(QStringLiteral("ROWDATA"));
  // Goes over the records of the store and not the view, so the filter, range and index of this
  // cursor change nothing in the packet, and deleted records are written too.
  for (const auto& r : store_->records) {
    w.writeStartElement(QStringLiteral("ROW"));
    if (r->status != usUnmodified) w.writeAttribute(QStringLiteral("Status"), QLatin1String(kXmlStatus[r->status]));
    if (r->deleted) w.writeAttribute(QStringLiteral("Deleted"), QStringLiteral("1"));
    if (r->firstChange) w.writeAttribute(QStringLiteral("Change"), QString::number(r->firstChange));
    WriteXmlValues(w, r->values);
    if (r->original) {
      w.writeStartElement(QStringLiteral("ORIGINAL"));
      WriteXmlValues(w, *r->original);
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeEndElement();  // ROWDATA
  w.writeEndElement();  // DATAPACKET
  w.writeEndDocument();
  // The writer goes on after a failed write and remembers it, so one check at the end covers the
  // whole packet. By then the device may already hold part of it.
  if (w.hasError()) xdataset::Raise("Errore in scrittura del pacchetto XML");
}

// Builds a separate store and touches no dataset; any damage raises and the partly filled store is
// freed. The index definitions are added as they are read, while params is replaced only once the
// packet has proved good. Pass null for props when the field properties are not wanted.
std::shared_ptr<XStore> XReadXmlPacket(QIODevice* device, TIndexDefs& indexes, QVariantMap& params,
                                       QMap<QString, QMap<QString, QString>>* props) {
  QXmlStreamReader r(device);
  if (!r.readNextStartElement() || r.name() != QLatin1String("DATAPACKET"))
    XmlDamaged(QStringLiteral("manca <DATAPACKET>"));
  if (r.attributes().value(QLatin1String("Version")) != QLatin1String("1"))
    xdataset::Raise(QStringLiteral("Versione del pacchetto XML non supportata (%1)")
                        .arg(r.attributes().value(QLatin1String("Version")).toString()));
  auto store = std::make_shared<XStore>();
  store->changeSeq = r.attributes().value(QLatin1String("ChangeSeq")).toULongLong();
  QVariantMap readParams;
  // readNextStartElement returns false both at the end of the current element and on malformed
  // XML. Broken XML thus ends all the nested loops, and the hasError check after them reports it.
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("METADATA")) {
      while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("FIELDS")) {
          while (r.readNextStartElement()) {
            if (r.name() != QLatin1String("FIELD"))
              XmlDamaged(QStringLiteral("elemento <%1> inatteso").arg(r.name().toString()));
            // This copy must live as long as typeName, which is a view into it.
            const QXmlStreamAttributes a = r.attributes();
            const QString name = a.value(QLatin1String("Name")).toString();
            const QStringView typeName = a.value(QLatin1String("Type"));
            int type = -1;
            for (int t = 0; t <= ftGuid; ++t)
              if (typeName == QLatin1String(kXmlTypeNames[t])) type = t;
            if (name.isEmpty() || type < 0) XmlDamaged(QStringLiteral("campo \"%1\"").arg(name));
            // Add returns the new definition, which is how the precision, not among its arguments,
            // gets set.
            store->defs.Add(name, TFieldType(type), XmlInt(a, "Size"), XmlInt(a, "Required") != 0).Precision =
                XmlInt(a, "Precision");
            while (r.readNextStartElement()) {
              if (r.name() != QLatin1String("PROP"))
                XmlDamaged(QStringLiteral("elemento <%1> inatteso").arg(r.name().toString()));
              const QString key = r.attributes().value(QLatin1String("Name")).toString();
              // The text is read even when props is null, since this call also moves the reader to
              // the end of <PROP>.
              const QString value = r.readElementText();
              if (props) (*props)[name].insert(key, value);
            }
          }
        } else if (r.name() == QLatin1String("INDEXES")) {
          while (r.readNextStartElement()) {
            const QXmlStreamAttributes a = r.attributes();
            TIndexDef d;
            d.Name = a.value(QLatin1String("Name")).toString();
            d.Fields = a.value(QLatin1String("Fields")).toString();
            d.Options = TIndexOptions::fromInt(XmlInt(a, "Options"));
            d.DescFields = a.value(QLatin1String("DescFields")).toString();
            d.CaseInsFields = a.value(QLatin1String("CaseInsFields")).toString();
            indexes.Add(d);
            // Even an empty <INDEX/> has an end to step over; otherwise the loop would stop after
            // the first index.
            r.skipCurrentElement();
          }
        } else if (r.name() == QLatin1String("PARAMS")) {
          while (r.readNextStartElement()) {
            const QString name = r.attributes().value(QLatin1String("Name")).toString();
            QVariant value;
            // With a child, ReadXmlValue stops at the end of the value and skipCurrentElement goes
            // on to the end of <PARAM>. Without one, the reader already stands at that end, and
            // skipping there would leave the list; the parameter gets an invalid value.
            if (r.readNextStartElement()) {
              value = ReadXmlValue(r);
              r.skipCurrentElement();
            }
            readParams.insert(name.toUpper(), value);
          }
        } else {
          // An unknown section is skipped, while an unknown element among the fields or rows
          // raises.
          r.skipCurrentElement();
        }
      }
    } else if (r.name() == QLatin1String("ROWDATA")) {
      const size_t columns = size_t(store->defs.Count());
      while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("ROW"))
          XmlDamaged(QStringLiteral("elemento <%1> inatteso").arg(r.name().toString()));
        const QXmlStreamAttributes a = r.attributes();
        const QStringView statusName = a.value(QLatin1String("Status"));
        // A missing status means unmodified; one that is present must match a name in the table,
        // or the -1 stays and raises.
        int status = statusName.isEmpty() ? usUnmodified : -1;
        for (int s = 0; s <= usDeleted; ++s)
          if (statusName == QLatin1String(kXmlStatus[s])) status = s;
        if (status < 0) XmlDamaged(QStringLiteral("stato \"%1\"").arg(statusName.toString()));
        const bool deleted = XmlInt(a, "Deleted") != 0;
        const quint64 change = a.value(QLatin1String("Change")).toULongLong();
        std::vector<QVariant> original;
        bool hasOriginal = false;
        std::vector<QVariant> values = ReadXmlValues(r, &original);
        hasOriginal = !original.empty();
        // The counts are checked first because the code below picks values by column number.
        if (values.size() != columns || (hasOriginal && original.size() != columns))
          XmlDamaged(QStringLiteral("riga con %1 valori su %2 campi").arg(values.size()).arg(columns));
        int bad = -1;
        if (!XPacketRowFits(*store, values, hasOriginal ? &original : nullptr, status, deleted, &bad)) {
          // A negative column number means that the row as a whole does not fit; otherwise it
          // names the field whose value is refused.
          if (bad < 0)
            XmlDamaged(QStringLiteral("riga \"%1\" senza i valori originali").arg(QLatin1String(kXmlStatus[status])));
          const TFieldDef& def = store->defs[bad];
          // The message should show the value at fault: when the current value fits its field and
          // the row has originals, the refused one is the original.
          const QVariant& v = hasOriginal && XPacketValueFits(values[size_t(bad)], def, true) ? original[size_t(bad)]
                                                                                              : values[size_t(bad)];
          XmlDamaged(QStringLiteral("valore \"%1\" per il campo \"%2\"").arg(v.toString().left(40), def.Name));
        }
        XRecord* rec = store->NewRecord(std::move(values));
        rec->status = TUpdateStatus(status);
        rec->deleted = deleted;
        rec->firstChange = change;
        if (hasOriginal) rec->original = std::make_shared<const std::vector<QVariant>>(std::move(original));
        // Counted last, once the status, the deleted flag and the originals are set on the record.
        store->pending += store->Pending(rec);
      }
    } else {
      r.skipCurrentElement();
    }
  }
  if (r.hasError()) XmlDamaged(r.errorString());
  if (store->defs.IsEmpty()) XmlDamaged(QStringLiteral("nessun campo definito"));
  // Runs when all rows are in the store, with their change numbers and the packet's ChangeSeq
  // already set.
  XRebuildLoadedLog(*store);
  params = readParams;
  return store;
}

// Everything is read into locals first, so a damaged packet raises before this dataset changes.
// The properties go on last, to the fields found by name after the new store has been adopted.
void TXCustomClientDataSet::ReadXml(QIODevice* device) {
  TIndexDefs indexes;
  QVariantMap params;
  QMap<QString, QMap<QString, QString>> props;
  std::shared_ptr<XStore> store = XReadXmlPacket(device, indexes, params, &props);
  optionalParams_ = params;
  AdoptLoadedStore(std::move(store), indexes);
  for (auto it = props.begin(); it != props.end(); ++it) TPropReader::Apply(TDataSet::FindField(it.key()), it.value());
}

QByteArray TXCustomClientDataSet::XMLData() const {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  SaveToStream(&buffer, dfXML);
  return buffer.data();
}

void TXCustomClientDataSet::SetXMLData(const QByteArray& xml) {
  QBuffer buffer;
  // The data has to be set before the buffer is opened, as QBuffer ignores setData while it is
  // open.
  buffer.setData(xml);
  buffer.open(QIODevice::ReadOnly);
  ReadXml(&buffer);
}
