#pragma once
// The interface of an external logon library: a shared object that exports
// the C function "CreateCustomLogon" and answers an object with the methods
// below, in this order after the three of its reference-counted base. The
// library owns the object; Release frees it. Texts are null-terminated in
// code page 1252; dates are days since 30 December 1899.

#include <cstdint>

class ICustomLogon {
 public:
  virtual std::int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

  virtual void Reserved3() = 0;
  virtual void SetServer(const char* value) = 0;
  virtual void Reserved5() = 0;
  virtual void SetUserName(const char* value) = 0;
  virtual void Reserved7() = 0;
  virtual void SetPassword(const char* value) = 0;
  virtual void Reserved9() = 0;
  virtual void SetDatabaseName(const char* value) = 0;
  virtual std::int32_t GetApplicazioneID() = 0;
  virtual void SetApplicazioneID(std::int32_t value) = 0;
  virtual std::int32_t GetUtenteID() = 0;
  virtual void SetUtenteID(std::int32_t value) = 0;
  virtual void GetDittaID(char* buffer, std::int32_t size) = 0;
  virtual void SetDittaID(const char* value) = 0;
  virtual double GetDataCorrente() = 0;
  virtual void SetDataCorrente(double value) = 0;
  virtual bool DoLogon() = 0;

 protected:
  ~ICustomLogon() = default;
};

// The factory the library exports: the object in *logon; 0 on success.
extern "C" {
typedef std::int32_t (*TCreateCustomLogon)(ICustomLogon** logon);
}

inline constexpr int kDittaIDBufferSize = 2049;
