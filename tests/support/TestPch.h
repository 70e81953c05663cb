#pragma once
// Compiled once for every test program: GoogleTest, the Qt headers most
// tests include and the data layer's and the test support's headers. A test
// file still includes what it uses; this only saves parsing it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "support/CompanyDatabase.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"
