// An external logon library for the bridge tests. What it answers comes from
// the environment (TAVO_FAKE_LOGON_ANSWER 0/1, _USER, _DITTA); what it was
// given is answered by FakeLogonReceived.
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/shell/Pelmora.Intf.h"

namespace {

// Kept outside the object, so the text can still be read after the logon object has been released.
std::string received;

// Copies the value into a string. The fallback serves only for an unset variable; one set to empty
// text is answered as empty.
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// A reference-counted object that keeps what the setters give it and reports it at DoLogon. Texts
// are copied, so the caller's buffers need not last beyond the call.
class FakeLogon final : public ICustomLogon {
 public:
  std::int32_t QueryInterface(const void*, void**) override { return -1; }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    // The count goes away with the object, so the result is taken into a local first.
    if (left == 0) delete this;
    return left;
  }
  void Reserved3() override {}
  void SetServer(const char* v) override { server_ = v; }
  void Reserved5() override {}
  void SetUserName(const char* v) override { user_ = v; }
  void Reserved7() override {}
  void SetPassword(const char* v) override { password_ = v; }
  void Reserved9() override {}
  void SetDatabaseName(const char* v) override { database_ = v; }
  std::int32_t GetApplicazioneID() override { return app_; }
  void SetApplicazioneID(std::int32_t v) override { app_ = v; }
  std::int32_t GetUtenteID() override { return std::atoi(Env("TAVO_FAKE_LOGON_USER", "1").c_str()); }
  void SetUtenteID(std::int32_t v) override { utente_ = v; }
  void GetDittaID(char* buffer, std::int32_t size) override {
    std::strncpy(buffer, Env("TAVO_FAKE_LOGON_DITTA", "DEMO").c_str(), std::size_t(size - 1));
  }
  void SetDittaID(const char* v) override { ditta_ = v; }
  double GetDataCorrente() override { return 46000.0; }  // 9 December 2025
  void SetDataCorrente(double v) override { date_ = v; }
  bool DoLogon() override {
    // Joins the values with bars in a fixed order. The date appears only as 1 or 0, for set or not
    // set.
    received = server_ + "|" + user_ + "|" + password_ + "|" + database_ + "|" + std::to_string(app_) + "|" +
               std::to_string(utente_) + "|" + ditta_ + "|" + std::to_string(date_ > 0);
    return Env("TAVO_FAKE_LOGON_ANSWER", "1") == "1";
  }

 private:
  std::uint32_t refs_ = 1;
  std::string server_, user_, password_, database_, ditta_;
  std::int32_t app_ = 0, utente_ = 0;
  double date_ = 0;
};

}  // namespace

// The object starts with a count of 1 that belongs to the caller, who ends it with Release. C
// linkage and default visibility let the function be looked up by its plain name.
extern "C" __attribute__((visibility("default"))) std::int32_t CreateCustomLogon(ICustomLogon** logon) {
  *logon = new FakeLogon;
  return 0;
}

// The pointer refers to the shared string, so it holds only until the next DoLogon changes it.
extern "C" __attribute__((visibility("default"))) const char* FakeLogonReceived() { return received.c_str(); }
