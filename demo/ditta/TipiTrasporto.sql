-- Kinds of transport: by the sender (the default of a document), the addressee, a carrier.
INSERT INTO TipiTrasporto (IdTipoTrasporto, DsTipoTrasporto, FlSpedizione, FlUtilizzo) VALUES ('1', 'Mittente', 0, 0);
INSERT INTO TipiTrasporto (IdTipoTrasporto, DsTipoTrasporto, FlSpedizione, FlUtilizzo) VALUES ('2', 'Destinatario', 0, 0);
INSERT INTO TipiTrasporto (IdTipoTrasporto, DsTipoTrasporto, FlSpedizione, FlUtilizzo) VALUES ('3', 'Vettore', 1, 0);
