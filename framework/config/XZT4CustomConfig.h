#pragma once
// Base of every typed configuration record. A record reads all its options
// in its constructor from the section's option list, keeps no reference to
// the list and never changes afterwards.

#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>

class TXZT4CustomConfig {
 public:
  explicit TXZT4CustomConfig(const QStringList& AList) { (void)AList; }
  virtual ~TXZT4CustomConfig() = default;

  TXZT4CustomConfig(const TXZT4CustomConfig&) = delete;
  TXZT4CustomConfig& operator=(const TXZT4CustomConfig&) = delete;
};

// A record class as the store creates it: builds a record from an option
// list. ConfigClassOf<T>() gives the one of class T.
using TXZT4ConfigClass = std::unique_ptr<TXZT4CustomConfig> (*)(const QStringList& AList);

template <class T>
TXZT4ConfigClass ConfigClassOf() {
  static_assert(std::is_base_of_v<TXZT4CustomConfig, T>);
  return [](const QStringList& AList) -> std::unique_ptr<TXZT4CustomConfig> { return std::make_unique<T>(AList); };
}
