-- Technical data of the devices.
INSERT INTO FVTavoAgentiDispositivi (IdDispositivo, Imei, FlSistemaOperativo, FlTipoDispositivo, FlTipoCorpoDoc) VALUES ('001', '356938035643809', 0, 0, 0);
INSERT INTO FVTavoAgentiDispositivi (IdDispositivo, Imei, FlSistemaOperativo, FlTipoDispositivo, FlTipoCorpoDoc) VALUES ('002', '356938035643817', 0, 2, 0);
