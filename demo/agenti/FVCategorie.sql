-- Device categories: the fasteners belong under the hardware.
INSERT INTO FVCategorie (IdCategoriaFV, DsCategoriaFV, NumOrdine, FlUtilizzo, IdCategoriaFVRif) VALUES ('FERR', 'Ferramenta', 1, 0, '');
INSERT INTO FVCategorie (IdCategoriaFV, DsCategoriaFV, NumOrdine, FlUtilizzo, IdCategoriaFVRif) VALUES ('MINU', 'Minuteria metallica', 2, 0, 'FERR');
INSERT INTO FVCategorie (IdCategoriaFV, DsCategoriaFV, NumOrdine, FlUtilizzo, IdCategoriaFVRif) VALUES ('ELET', 'Materiale elettrico', 3, 0, '');
