-- Stock movement causals; RI is the opening stock.
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlRIQuantita, FlAcquistiQta, FlAcquistiVal, FlCaricoLavQta, FlCaricoLavVal, FlSegnoGiacenza) VALUES ('RI', 'Rimanenza iniziale', 1, 0, 0, 0, 0, 1);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlRIQuantita, FlAcquistiQta, FlAcquistiVal, FlCaricoLavQta, FlCaricoLavVal, FlSegnoGiacenza) VALUES ('CA', 'Carico da acquisto', 0, 1, 1, 0, 0, 1);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlRIQuantita, FlAcquistiQta, FlAcquistiVal, FlCaricoLavQta, FlCaricoLavVal, FlSegnoGiacenza) VALUES ('SV', 'Scarico per vendita', 0, 0, 0, 0, 0, -1);
