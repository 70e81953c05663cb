-- Material types of the packaging contribution (the contribution handling of SCON 01 stays off in the DEMO).
INSERT INTO CPMaterialiT (IdTipoMateriale, DsTipoMateriale, FlUtilizzo) VALUES ('CA', 'Carta e cartone', 0);
INSERT INTO CPMaterialiT (IdTipoMateriale, DsTipoMateriale, FlUtilizzo) VALUES ('PL', 'Plastica', 0);
