#pragma once
// The in-memory dataset's companions: the link of a detail to its master,
// the dataset field of a nested dataset, the blob stream and the reader of
// the field properties a packet carries.

#include "framework/data/XDBClient.h"

#include <QBuffer>
#include <QMap>
#include <QString>
#include <memory>

// Follows the master's current record for a detail or a nested dataset.
class XMasterDataLink : public TDataLink {
 public:
  explicit XMasterDataLink(TXCustomClientDataSet* detail) : detail_(detail) {}
  ~XMasterDataLink() override;
  // A source of its own on the master of a nested dataset.
  void FollowDataSet(TDataSet* master);

 protected:
  void ActiveChanged() override;
  void RecordChanged(TXField* field) override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override;
  // The master is about to move or post: a pending edit of the detail is posted first.
  void CheckBrowseMode() override;

 private:
  TXCustomClientDataSet* detail_;
  std::unique_ptr<TDataSource> ownSource_;
};

// A field of a master that holds, per record, the rows of a nested dataset
// with their change log (our binary packet, as SaveToStream writes it).
// Declare it before the master opens (its column a blob of FieldDefs);
// a nested dataset shows it through SetDataSetField.
class TXDataSetField : public TXField {
 public:
  TXDataSetField() : TXField(ftBlob) {}
  // The nested dataset forgets a field that goes (with its master).
  ~TXDataSetField() override;
  TXCustomClientDataSet* NestedDataSet() const { return nested_; }

 private:
  friend class TXCustomClientDataSet;
  TXCustomClientDataSet* nested_ = nullptr;
};

// The stream of a blob or memo field: reading gives the field's value;
// what is written reaches the field (which must be editing) when the
// stream is closed or goes away.
class TXClientBlobStream : public QBuffer {
 public:
  TXClientBlobStream(TXField* field, QIODevice::OpenMode mode);
  ~TXClientBlobStream() override;
  void close() override;
  bool Modified() const { return modified_; }

 protected:
  qint64 writeData(const char* data, qint64 len) override;

 private:
  void Flush();
  TXField* field_;
  QByteArray bytes_;
  bool modified_ = false;
  bool write_ = false;
};

// Applies the field properties a packet carries ("DisplayLabel",
// "DisplayFormat", "EditFormat", "Visible", "ReadOnly", "Required",
// "Alignment", "Tag") to a field; unknown names are passed over.
class TPropReader {
 public:
  static void Apply(TXField* field, const QMap<QString, QString>& properties);
  // The properties of a field that differ from a new field's, as a packet
  // keeps them.
  static QMap<QString, QString> Read(const TXField* field);
};
