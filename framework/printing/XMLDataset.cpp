/*
 * Turns a dataset into an XML data packet held in memory, first describing the fields and then
 * writing one row element per record. The constructor does all the work and SaveToFile only writes
 * the finished bytes. Both sections run over the same filtered field list, so each row attribute
 * has its description.
 */
#include "framework/printing/XMLDataset.h"

#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/XStampaSu.h"

#include <QSaveFile>
#include <QXmlStreamWriter>
#include <vector>

namespace {

// Memo fields are dropped by class before the type is looked at, so ftMemo passes only for a field
// that is not a TXMemoField.
bool NelPacchetto(const TXField* f) {
  if (!f->Visible() || dynamic_cast<const TXMemoField*>(f)) return false;
  switch (f->DataType()) {
    case ftString:
    case ftWideString:
    case ftSmallint:
    case ftInteger:
    case ftFloat:
    case ftDateTime:
    case ftTimeStamp:
    case ftMemo: return true;
    default: return false;
  }
}

bool IsData(const TXField* f) { return f->DataType() == ftDateTime || f->DataType() == ftTimeStamp; }

// Latin-1 bytes; a character beyond it becomes a character reference (the
// writer only ever puts such characters in values).
QByteArray Latin1(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    // A surrogate pair is joined into one code point, and its second half is then skipped;
    // otherwise it would yield two invalid references.
    const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size() ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                                                        : char32_t(text[i].unicode());
    if (c > 0xFFFF) ++i;
    // Up to 0xFF the code is the Latin-1 byte itself. The euro sign, code 8364, becomes "&#8364;".
    if (c <= 0xFF)
      out += char(c);
    else
      out += "&#" + QByteArray::number(uint(c)) + ';';
  }
  return out;
}

}  // namespace

TXMLDataset::TXMLDataset(TDataSet* ds) {
  if (!ds) throw XException(QStringLiteral("Nessun dataset da esportare."));
  // A closed dataset is opened here and stays open afterwards.
  if (!ds->Active()) ds->Open();
  std::vector<TXField*> campi;
  for (TXField* f : ds->Fields())
    if (NelPacchetto(f)) campi.push_back(f);

  QString body;
  QXmlStreamWriter w(&body);
  w.writeStartElement(QStringLiteral("datapacket"));
  w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
  w.writeStartElement(QStringLiteral("metadata"));
  w.writeStartElement(QStringLiteral("fields"));
  for (const TXField* f : campi) {
    w.writeStartElement(QStringLiteral("field"));
    w.writeAttribute(QStringLiteral("attrname"), NomeEsportazioneCampo(f->FieldName()));
    switch (f->DataType()) {
      case ftString:
      case ftWideString:
        w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("string"));
        w.writeAttribute(QStringLiteral("width"), QString::number(f->Size()));
        break;
      case ftSmallint: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("i2")); break;
      case ftInteger: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("i4")); break;
      case ftFloat: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("r8")); break;
      case ftMemo:
        w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("bin.hex"));
        w.writeAttribute(QStringLiteral("subtype"), QStringLiteral("Text"));
        w.writeAttribute(QStringLiteral("width"), QStringLiteral("50"));
        break;
      default: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("date")); break;
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndElement();

  w.writeStartElement(QStringLiteral("rowdata"));
  bool haveBookmark = false;
  TBookmark bookmark = 0;
  try {
    bookmark = ds->GetBookmark();
    haveBookmark = true;
  } catch (...) {
    // A dataset without bookmarks is left on the last record written.
  }
  // Controls are off during the scan so that bound views do not follow every record; each way out
  // below turns them on again.
  ds->DisableControls();
  try {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      w.writeStartElement(QStringLiteral("row"));
      for (const TXField* f : campi) {
        QString v;
        // A null gives an empty attribute rather than a missing one. Dates lose their time: 5
        // March 2024 at 14:30 is written as "20240305".
        if (!f->IsNull()) v = IsData(f) ? f->AsDateTime().date().toString(QStringLiteral("yyyyMMdd")) : f->Text();
        w.writeAttribute(NomeEsportazioneCampo(f->FieldName()), v);
      }
      w.writeEndElement();
    }
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  try {
    if (haveBookmark) ds->GotoBookmark(bookmark);
  } catch (...) {
    // The export is written; a record that cannot be reached again leaves the last one.
  }
  ds->EnableControls();
  w.writeEndElement();
  w.writeEndElement();

  // Latin1 runs after the writer has escaped the text, so the "&" of its references is not escaped
  // again.
  xml_ = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>") + Latin1(body);
}

void TXMLDataset::SaveToFile(const QString& AFileName) const {
  QSaveFile f(AFileName);
  // QSaveFile replaces the target only at commit, so a failed write leaves an existing file as it
  // was.
  if (!f.open(QIODevice::WriteOnly) || f.write(xml_) != xml_.size() || !f.commit())
    throw XException(QStringLiteral("Impossibile scrivere il file '%1'.").arg(AFileName));
}
