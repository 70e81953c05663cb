-- The agents' visit rounds. C0002 belongs to Bianchi Luca (A2); C0099 is the
-- warehouse customer of the vans (SFVB/01 CodiceClienteMagazzino), never a stop.
UPDATE Clienti SET IdAgente1 = 'A2' WHERE IdConto = 'C0002' AND COALESCE( IdAgente1, '' ) = '';
INSERT INTO Clienti (IdConto, RagioneSociale, IdContoTp, IdMastro, IdNazione, IdIso) SELECT 'C0099', 'Magazzino automezzi', 'CL', 'CLIT', 'IT', 'IT' WHERE NOT EXISTS ( SELECT 1 FROM Clienti WHERE IdConto = 'C0099' );
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) SELECT 'C0099', 0, 0 WHERE NOT EXISTS ( SELECT 1 FROM FVClienti WHERE IdConto = 'C0099' AND IdDestinazione = 0 );
-- The round codes, where the archive has none yet.
INSERT INTO FVGiriVisite (IdGiroVisita, DsGiroVisita, Ordinamento, FlUtilizzo) SELECT 1, 'Giro del lunedì', 1, 0 WHERE NOT EXISTS ( SELECT 1 FROM FVGiriVisite WHERE IdGiroVisita = 1 );
INSERT INTO FVGiriVisite (IdGiroVisita, DsGiroVisita, Ordinamento, FlUtilizzo) SELECT 2, 'Giro del giovedì', 2, 0 WHERE NOT EXISTS ( SELECT 1 FROM FVGiriVisite WHERE IdGiroVisita = 2 );
-- A1's rounds 1 and 2 (keys far above the table counter's first numbers): round 1 visits C0001, its destination, C0001 again as
-- "Ripasso", and has an obsolete stop.
INSERT INTO FVGiriVisiteT (KGiroVisita, IdAgente, IdGiroVisita, FlUtilizzo, DataCreazione) VALUES (901, 'A1', 1, 0, '2026-01-12 00:00:00.000');
INSERT INTO FVGiriVisiteT (KGiroVisita, IdAgente, IdGiroVisita, FlUtilizzo, DataCreazione) VALUES (902, 'A1', 2, 0, '2026-01-15 00:00:00.000');
INSERT INTO FVGiriVisiteD (KGiroVisita, NumSequenza, IdConto, IdDestinazione, FlTipoVisita, FlUtilizzo) VALUES (901, 100, 'C0001', 0, 0, 0);
INSERT INTO FVGiriVisiteD (KGiroVisita, NumSequenza, IdConto, IdDestinazione, FlTipoVisita, FlUtilizzo) VALUES (901, 200, 'C0001', 1, 0, 0);
INSERT INTO FVGiriVisiteD (KGiroVisita, NumSequenza, IdConto, IdDestinazione, FlTipoVisita, FlUtilizzo) VALUES (901, 300, 'C0001', 0, 1, 0);
INSERT INTO FVGiriVisiteD (KGiroVisita, NumSequenza, IdConto, IdDestinazione, FlTipoVisita, FlUtilizzo) VALUES (901, 400, 'C0001', 7, 0, 1);
INSERT INTO FVGiriVisiteD (KGiroVisita, NumSequenza, IdConto, IdDestinazione, FlTipoVisita, FlUtilizzo) VALUES (902, 100, 'C0001', 1, 0, 0);
-- Row type 1 (product) for delivery notes, invoices, orders and offers: the
-- document schemes' default row type.
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) SELECT 1, 'Prodotto' WHERE NOT EXISTS ( SELECT 1 FROM TipiRigo WHERE TipoRigo = 1 );
INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlProdotto, FlQuantita) SELECT 0, '', 1, 1, 1 WHERE NOT EXISTS ( SELECT 1 FROM TipiRigoCfg WHERE FlTipoDocumento = 0 AND IdCausale = '' AND TipoRigo = 1 );
INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlProdotto, FlQuantita) SELECT 1, '', 1, 1, 1 WHERE NOT EXISTS ( SELECT 1 FROM TipiRigoCfg WHERE FlTipoDocumento = 1 AND IdCausale = '' AND TipoRigo = 1 );
INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlProdotto, FlQuantita) SELECT 2, '', 1, 1, 1 WHERE NOT EXISTS ( SELECT 1 FROM TipiRigoCfg WHERE FlTipoDocumento = 2 AND IdCausale = '' AND TipoRigo = 1 );
INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlProdotto, FlQuantita) SELECT 4, '', 1, 1, 1 WHERE NOT EXISTS ( SELECT 1 FROM TipiRigoCfg WHERE FlTipoDocumento = 4 AND IdCausale = '' AND TipoRigo = 1 );
-- Messages: to every device and to Rossi Mario (keys far above the counter's first numbers).
INSERT INTO FVMessaggi (KFVMessaggio, Data, FlTipoDestinatario, IdAgente, IdConto, IdDestinazione, Messaggio, FlTipoMessaggio, Mittente, Oggetto) VALUES (901, '2026-01-12 00:00:00.000', 0, '', '', 0, 'Da lunedì è in vigore il nuovo listino.', 0, 'Ufficio commerciale', 'Nuovo listino');
INSERT INTO FVMessaggi (KFVMessaggio, Data, FlTipoDestinatario, IdAgente, IdConto, IdDestinazione, Messaggio, FlTipoMessaggio, Mittente, Oggetto) VALUES (902, '2026-01-15 00:00:00.000', 1, 'A1', '', 0, 'Passare dalle Officine Rinaldi per il reso.', 1, 'Ufficio commerciale', 'Reso Rinaldi');
