#pragma once
// The production calendars of the program: one instance, created by the base
// data module on the company connection. Calendars are read on demand from
// that connection by the production rules; the company initialisation empties
// the list so that they are read again.

#include <QString>
#include <map>
#include <memory>

class TXDatabase;

// One calendar as the production rules keep it (its days are theirs to read).
struct TXCalendarioProduzione {
  QString IdCalendario;
};

class TXCalendariProduzione {
 public:
  explicit TXCalendariProduzione(TXDatabase* database) : FDatabase(database) {}
  TXCalendariProduzione(const TXCalendariProduzione&) = delete;
  TXCalendariProduzione& operator=(const TXCalendariProduzione&) = delete;

  TXDatabase* Database() const { return FDatabase; }
  void Clear() { FCalendari.clear(); }
  int Count() const { return static_cast<int>(FCalendari.size()); }
  // The calendars read so far, by upper-case code.
  std::map<QString, std::unique_ptr<TXCalendarioProduzione>>& Calendari() { return FCalendari; }

 private:
  TXDatabase* FDatabase;
  std::map<QString, std::unique_ptr<TXCalendarioProduzione>> FCalendari;
};

// The program's one instance (null before the base data module creates it).
extern TXCalendariProduzione* CalendariProduzione;
