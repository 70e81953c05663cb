#pragma once
// Compiled once per library: the Qt and standard headers most of their units
// include, the data layer's widely included headers and, in the libraries
// with widgets and SQL, the message box and the current user. A unit still includes
// what it uses; this only saves parsing it again.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#ifdef QT_SQL_LIB
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#endif

#if defined(QT_WIDGETS_LIB) && defined(QT_SQL_LIB)
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#endif
