-- Sides of the instalment movements: customers' instalments in debit, what settles them in credit
-- (a bill row also carries the exposure until its outcome); suppliers the other way round.
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('RD', 1, 0, 1, 0, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('RB', 1, 0, 1, 0, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('RB', 1, 1, 0, 1, 1);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('AC', 1, 0, 0, 1, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('SC', 1, 0, 0, 1, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('NC', 1, 0, 0, 1, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('AN', 1, 0, 0, 1, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('RD', 2, 0, 0, 1, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('RB', 2, 0, 0, 1, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('RB', 2, 1, 1, 0, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('AC', 2, 0, 1, 0, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('SC', 2, 0, 1, 0, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('NC', 2, 0, 1, 0, 0);
INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES ('AN', 2, 0, 1, 0, 0);
