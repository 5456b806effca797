#pragma once

// The answer to a code scanned on the operator terminal outside the wizard: which
// nomenclature item or storage unit carries the code, and where its items lie.
// Lines of the answer are separated by "|".

#include <string>

class TPgDatabase;
class TPgQuery;

// On the given connection, through the given query (the data module's Q_Temp).
std::string DescribeBarcode(TPgDatabase *db, TPgQuery *query, const std::string &code);
// On the data module's connection and Q_Temp; "Ошибка поиска скан-кода" without one.
std::string DescribeBarcode(const std::string &code);
