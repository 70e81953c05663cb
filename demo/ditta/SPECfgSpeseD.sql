-- The transport expense adds 3.00 up to 5 packages and 6.00 from 6 to 10.
INSERT INTO SPECfgSpeseD (IdSpesa, FlTipoScaglione, ValoreMin, ValoreMax, Importo, Percentuale, FlApplPerc) VALUES ('TRASP', 6, 0, 5, 3, 0, 0);
INSERT INTO SPECfgSpeseD (IdSpesa, FlTipoScaglione, ValoreMin, ValoreMax, Importo, Percentuale, FlApplPerc) VALUES ('TRASP', 6, 5, 10, 6, 0, 0);
