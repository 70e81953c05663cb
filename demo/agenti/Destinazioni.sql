-- A building site of C0002 (goods delivery, no mobile data yet), its Carpi warehouse (with mobile data) and the
-- registered office of C0001.
INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, FlTipo) VALUES ('CL', 'C0002', 1, 'Edilcasa - cantiere via Po', 0, 0);
INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, FlTipo) VALUES ('CL', 'C0002', 2, 'Edilcasa - magazzino Carpi', 0, 0);
INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, FlTipo) VALUES ('CL', 'C0001', 2, 'Officine Rinaldi - sede legale', 0, 1);
