/*
 * Refuses the file hand-overs by default and builds the process's one instance on demand. A single
 * mutex guards both the factory and the instance, so two threads cannot each create one.
 */
#include "framework/shell/WebApp.h"

#include <mutex>

bool TXWebAppInstance::DownloadFile(const QString&, const QString&, const QString&) { return false; }
bool TXWebAppInstance::UploadFile(const QString&) { return false; }
bool TXWebAppInstance::PrintPdf(const QString&) { return false; }
bool TXWebAppInstance::PreviewPdf(const QString&) { return false; }
bool TXWebAppInstance::AllowExecute(const QString&) { return false; }

namespace {
std::mutex g_lock;
std::function<std::unique_ptr<TXWebAppInstance>()> g_factory;
std::unique_ptr<TXWebAppInstance> g_instance;
}  // namespace

void SetWebAppInstanceClass(std::function<std::unique_ptr<TXWebAppInstance>()> factory) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_factory = std::move(factory);
}

TXWebAppInstance& WebAppInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  // The factory runs with the lock held, so it must not call WebAppInstance() itself.
  if (!g_instance) g_instance = g_factory ? g_factory() : std::make_unique<TXWebAppInstance>();
  // A factory may return null; the plain class then stands in.
  if (!g_instance) g_instance = std::make_unique<TXWebAppInstance>();
  return *g_instance;
}
