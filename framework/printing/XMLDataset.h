#pragma once
// The XML data packet of a dataset ("datapacket" 2.0 in ISO-8859-1): the
// visible fields' metadata, then one row per record. Dates are "yyyymmdd",
// the framework's memo fields are left out.

#include <QByteArray>
#include <QString>

class TDataSet;

class TXMLDataset {
 public:
  // Builds the whole packet at once (the dataset is opened when closed and
  // stays open; its current record and controls are given back).
  explicit TXMLDataset(TDataSet* ADataSet);
  void SaveToFile(const QString& AFileName) const;
  // The packet's bytes, as the file holds them.
  const QByteArray& Xml() const { return xml_; }

 private:
  QByteArray xml_;
};
