-- Stock movement causals: RI is the opening stock, CA a purchase load that keeps the last prices, SV a sale unload.
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlRIQuantita, FlRIValore, FlPrezzoMedio) VALUES ('RI', 'Rimanenza iniziale', 1, 1, 1, 1);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPrezzoUltMov, FlNumCarichi, FlDataUltCarico, FlPrezzoUltCar, FlDataPenCarico, FlPrezzoPenCar, FlAcquistiQta, FlAcquistiVal, FlPrezzoMedio) VALUES ('CA', 'Carico da acquisto', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPrezzoUltMov, FlNumScarichi, FlDataUltScaric, FlPrezzoScarico, FlVenditeQta, FlVenditeVal) VALUES ('SV', 'Scarico per vendita', -1, 1, 1, 1, 1, 1, 1);
