#pragma once
// The hook through which the framework asks whether it runs as a web or mobile
// application and hands files to a web client. These programs run on the
// desktop: every answer is "no" and every hand-over does nothing.

#include <QString>
#include <functional>
#include <memory>

class TXWebAppInstance {
 public:
  TXWebAppInstance() = default;
  virtual ~TXWebAppInstance() = default;

  bool IsWeb() const { return GetIsWeb(); }
  bool IsMobile() const { return GetIsMobile(); }
  bool UseStandardDialogs() const { return GetUseStandardDialogs(); }
  void SetUseStandardDialogs(bool value) { DoSetUseStandardDialogs(value); }

  virtual bool GetIsWeb() const { return false; }
  virtual bool GetIsMobile() const { return false; }
  virtual bool GetUseStandardDialogs() const { return false; }
  virtual void DoSetUseStandardDialogs(bool) {}
  virtual void Start() {}
  virtual bool DownloadFile(const QString& ALocalFileName, const QString& ARemoteFileName, const QString& AMimeType);
  virtual bool UploadFile() { return false; }
  virtual bool UploadFile(const QString& AServerDirectory);
  virtual bool PrintPdf(const QString& AFileName);
  virtual bool PreviewPdf(const QString& AFileName);
  virtual bool AllowExecute(const QString& AFileName);

  bool DownloadFile(const QString& ALocalFileName) { return DownloadFile(ALocalFileName, QString(), QString()); }
  bool DownloadFile(const QString& ALocalFileName, const QString& ARemoteFileName) {
    return DownloadFile(ALocalFileName, ARemoteFileName, QString());
  }
};

// The process-wide instance, created on first use (once, also across threads)
// by the class factory below.
TXWebAppInstance& WebAppInstance();
// The class the instance is made of; nothing in these programs sets another.
// Takes effect only before the first WebAppInstance().
void SetWebAppInstanceClass(std::function<std::unique_ptr<TXWebAppInstance>()> factory);
